#include "app/CommandLine.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

using app::CommandLine;
using Action = CommandLine::Action;

struct CommandCase {
    const char* name;
    QStringList arguments; // after the program's name
    Action action;
    QString outputHas; // the output contains this
};

class CommandLineCases : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLineCases, GiveTheirActionAndOutput)
{
    const CommandCase& c = GetParam();
    const CommandLine parsed = app::parseCommandLine(QStringList{"skarvel"} + c.arguments);
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_TRUE(parsed.output.contains(c.outputHas)) << parsed.output.toStdString();
    if (c.action == Action::Error) { // the usage follows the error
        EXPECT_TRUE(parsed.output.contains("Usage:")) << parsed.output.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, CommandLineCases,
    ::testing::Values(CommandCase{"help", {"--help"}, Action::Help, "[FILE]"},
                      CommandCase{"helpShort", {"-h"}, Action::Help, "--version"},
                      CommandCase{"version", {"--version"}, Action::Version, "skarvel " SKARVEL_VERSION "\n"},
                      CommandCase{"helpWinsOverAFile", {"app.log", "--help"}, Action::Help, "Usage:"},
                      CommandCase{"unknownOption", {"--follow"}, Action::Error, "Unknown option 'follow'"},
                      CommandCase{"unknownShortOption", {"-x", "app.log"}, Action::Error, "Unknown option 'x'"},
                      CommandCase{"twoFiles", {"a.log", "b.log"}, Action::Error, "only one FILE"},
                      CommandCase{"emptyFile", {""}, Action::Error, "FILE is empty"},
                      CommandCase{"noArguments", {}, Action::Run, ""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CommandLine, FileIsTakenFromTheWorkingFolder)
{
    const QString here = QDir::currentPath();
    EXPECT_EQ(app::parseCommandLine({"skarvel", "logs/app.log"}).file, here + "/logs/app.log");
    EXPECT_EQ(app::parseCommandLine({"skarvel", "/var/log/syslog"}).file, "/var/log/syslog");
    // After "--" a name that looks like an option is a file.
    const CommandLine dashed = app::parseCommandLine({"skarvel", "--", "-odd.log"});
    EXPECT_EQ(dashed.action, Action::Run);
    EXPECT_EQ(dashed.file, here + "/-odd.log");
    EXPECT_TRUE(app::parseCommandLine({"skarvel"}).file.isEmpty());
}

} // namespace
