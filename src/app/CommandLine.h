#pragma once
#include <QString>
#include <QStringList>

namespace app {

// What the command line asks for: run (with a log to open, or none), print the help or the
// version and end, or end with status 2 after an error and the usage on standard error.
struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    QString file;   // absolute path of the FILE argument; empty when none was given
    QString output; // what to print for Help, Version and Error
};

// arguments: as QCoreApplication::arguments() gives them, the program first. A relative FILE
// is taken from the working folder.
CommandLine parseCommandLine(const QStringList& arguments);

// Reads the process's own arguments. Needs no display: it runs before the window's
// application exists, with a short-lived core application of its own.
CommandLine readCommandLine(int argc, char** argv);

} // namespace app
