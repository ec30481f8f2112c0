#pragma once
#include <QString>
#include <string>
#include <vector>

namespace app {

// What the command line asks for: run (with a log to open, or none), print the help or the
// version and end, or end with status 2 after an error and the usage on standard error.
struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    std::vector<std::string> files; // absolute paths of the FILE arguments, as bytes, in their order
    QString output; // what to print for Help, Version and Error
};

// arguments: the process's arguments as their bytes, the program first. Each FILE keeps its bytes,
// also where they are not UTF-8, as file names on Linux may be. A relative FILE is taken from
// the working folder.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// Reads the process's own arguments. Needs no display: it runs before the window's
// application exists, with a short-lived core application of its own.
CommandLine readCommandLine(int argc, char** argv);

} // namespace app
