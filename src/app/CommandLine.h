#pragma once
#include <QString>
#include <string>
#include <vector>

namespace app {

// What the command line asks for: run (with a log to open, standard input to follow, or
// neither), print the help or the version and end, or end with status 2 after an error and the
// usage on standard error.
struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    std::vector<std::string> files; // absolute paths of the FILE arguments, as bytes, in their order
    bool readInput = false; // follow standard input: FILE is "-", or none and input is piped
    QString output; // what to print for Help, Version and Error
};

// What standard input is, as far as following it goes: a pipe (or socket) or a file redirected
// to it is data someone meant for the program; a terminal, the null device, another device or
// no descriptor at all is what a program gets when started from a shell or a desktop.
enum class StandardInput { Pipe, File, Terminal, NullDevice, OtherDevice, Closed };
StandardInput standardInputOf(int fd);

// arguments: the process's arguments as their bytes, the program first. Each FILE keeps its bytes,
// also where they are not UTF-8, as file names on Linux may be. A relative FILE is taken from
// the working folder; "-" is standard input (a file of that name is "./-"), and so is no FILE
// when input is a pipe or a file.
CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             StandardInput input = StandardInput::Terminal);

// Reads the process's own arguments and what its standard input is. Needs no display: it runs before the window's
// application exists, with a short-lived core application of its own.
CommandLine readCommandLine(int argc, char** argv);

} // namespace app
