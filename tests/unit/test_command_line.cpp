/*
 * Tests how the program's arguments become an action, an output text, a list of files and the
 * choice to read standard input. Tables feed argument lists to parseCommandLine, some together
 * with a stated kind of standard input. A separate test opens real descriptors to check how that
 * kind is told. The last tests cover how file names are made absolute and cleaned while their
 * bytes are kept.
 */
#include "TestFiles.h"
#include "app/CommandLine.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using app::CommandLine;
using Action = CommandLine::Action;

struct CommandCase {
    const char* name;
    std::vector<std::string> arguments; // after the program's name
    Action action;
    QString outputHas; // the output contains this
};

class CommandLineCases : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLineCases, GiveTheirActionAndOutput)
{
    const CommandCase& c = GetParam();
    // The program's name goes first, as in argv.
    std::vector<std::string> arguments{"skarvel"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    // The kind of standard input is left to its default here; the input cases further down pass
    // it.
    const CommandLine parsed = app::parseCommandLine(arguments);
    EXPECT_EQ(parsed.action, c.action);
    // Any text contains an empty string, so the row noArguments checks the action alone.
    EXPECT_TRUE(parsed.output.contains(c.outputHas)) << parsed.output.toStdString();
    if (c.action == Action::Error) { // the usage follows the error
        EXPECT_TRUE(parsed.output.contains("Usage:")) << parsed.output.toStdString();
    }
}

// Help is given even when a file comes before the option. An unknown option is an error whether or
// not a file follows it, and is quoted without its dashes. One empty name among good ones is
// enough for an error.
INSTANTIATE_TEST_SUITE_P(
    All, CommandLineCases,
    ::testing::Values(CommandCase{"help", {"--help"}, Action::Help, "[FILE...]"},
                      CommandCase{"helpShort", {"-h"}, Action::Help, "--version"},
                      CommandCase{"version", {"--version"}, Action::Version, "skarvel " SKARVEL_VERSION "\n"},
                      CommandCase{"helpWinsOverAFile", {"app.log", "--help"}, Action::Help, "Usage:"},
                      CommandCase{"unknownOption", {"--follow"}, Action::Error, "Unknown option 'follow'"},
                      CommandCase{"unknownShortOption", {"-x", "app.log"}, Action::Error, "Unknown option 'x'"},
                      CommandCase{"emptyFile", {""}, Action::Error, "FILE is empty"},
                      CommandCase{"emptyAmongFiles", {"a.log", "", "b.log"}, Action::Error, "FILE is empty"},
                      CommandCase{"noArguments", {}, Action::Run, ""}),
    [](const auto& row) { return std::string(row.param.name); });

// Whether standard input is followed: "-" asks for it, a piped input without FILE too; a FILE
// wins over a pipe, and a terminal or the null device without FILE is no input.
struct InputCase {
    const char* name;
    std::vector<std::string> arguments;
    // Passed in rather than asked of the system, so a row does not depend on how the tests were
    // started.
    app::StandardInput input;
    Action action;
    bool readInput;
    bool hasFile;
};

class InputCases : public ::testing::TestWithParam<InputCase> {};

TEST_P(InputCases, FollowStandardInputOrNot)
{
    const InputCase& c = GetParam();
    std::vector<std::string> arguments{"skarvel"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const CommandLine parsed = app::parseCommandLine(arguments, c.input);
    EXPECT_EQ(parsed.action, c.action) << parsed.output.toStdString();
    EXPECT_EQ(parsed.readInput, c.readInput);
    // An error leaves the list empty: dashAndAFile names app.log and still has no file.
    EXPECT_EQ(!parsed.files.empty(), c.hasFile);
}

using app::StandardInput;
// A bare "-" reads the input whatever kind it is, even a terminal. Without arguments only a pipe
// or a redirected file is read. "./-" names a file, since only the bare dash is special, and "-"
// together with a file is an error.
INSTANTIATE_TEST_SUITE_P(
    All, InputCases,
    ::testing::Values(InputCase{"dash", {"-"}, StandardInput::Terminal, Action::Run, true, false},
                      InputCase{"dashWithPipe", {"-"}, StandardInput::Pipe, Action::Run, true, false},
                      InputCase{"dashWithNullDevice", {"-"}, StandardInput::NullDevice, Action::Run, true, false},
                      InputCase{"noArgumentWithPipe", {}, StandardInput::Pipe, Action::Run, true, false},
                      InputCase{"noArgumentWithRedirectedFile", {}, StandardInput::File, Action::Run, true, false},
                      InputCase{"noArgumentWithTerminal", {}, StandardInput::Terminal, Action::Run, false, false},
                      InputCase{"noArgumentWithNullDevice", {}, StandardInput::NullDevice, Action::Run, false, false},
                      InputCase{"noArgumentWithOtherDevice", {}, StandardInput::OtherDevice, Action::Run, false, false},
                      InputCase{"noArgumentWithoutInput", {}, StandardInput::Closed, Action::Run, false, false},
                      InputCase{"fileWithTerminal", {"app.log"}, StandardInput::Terminal, Action::Run, false, true},
                      InputCase{"fileWithPipe", {"app.log"}, StandardInput::Pipe, Action::Run, false, true},
                      InputCase{"fileNamedDashIsDotSlashDash", {"./-"}, StandardInput::Pipe, Action::Run, false, true},
                      InputCase{"dashAndAFile", {"-", "app.log"}, StandardInput::Pipe, Action::Error, false, false},
                      InputCase{"helpWithPipe", {"--help"}, StandardInput::Pipe, Action::Help, false, false}),
    [](const auto& row) { return std::string(row.param.name); });

// What each kind of descriptor counts as, on real descriptors.
TEST(CommandLine, StandardInputIsToldByWhatItIs)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    EXPECT_EQ(app::standardInputOf(ends[0]), StandardInput::Pipe);
    ::close(ends[0]);
    ::close(ends[1]);
    // The number now belongs to no open descriptor. This check has to stay before the next open,
    // which takes the lowest free number and could make this one valid again.
    EXPECT_EQ(app::standardInputOf(ends[0]), StandardInput::Closed);

    const int null = ::open("/dev/null", O_RDONLY);
    EXPECT_EQ(app::standardInputOf(null), StandardInput::NullDevice);
    ::close(null);
    // A character device like /dev/null, but it must not be taken for the null device.
    const int zero = ::open("/dev/zero", O_RDONLY);
    EXPECT_EQ(app::standardInputOf(zero), StandardInput::OtherDevice);
    ::close(zero);
    TestFolder folder;
    const int regular = ::open(folder.write("app.log", "a line\n").c_str(), O_RDONLY);
    EXPECT_EQ(app::standardInputOf(regular), StandardInput::File);
    ::close(regular);

    // A pseudo-terminal gives the test a terminal even when it runs without one. Its other end can
    // be opened only after grantpt and unlockpt, and O_NOCTTY keeps either end from becoming the
    // controlling terminal of the test process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    EXPECT_EQ(app::standardInputOf(terminal), StandardInput::Terminal);
    ::close(terminal);
    ::close(master);
}

// Gives an empty string when getcwd fails, as it does for a path that does not fit into 4096 bytes
// with its NUL.
std::string workingFolder()
{
    char here[4096];
    return ::getcwd(here, sizeof here) ? here : "";
}

TEST(CommandLine, FileIsTakenFromTheWorkingFolder)
{
    const std::string here = workingFolder();
    using Files = std::vector<std::string>;
    // A relative name is put after the working folder, and an absolute one stays as it is.
    EXPECT_EQ(app::parseCommandLine({"skarvel", "logs/app.log"}).files, Files{here + "/logs/app.log"});
    EXPECT_EQ(app::parseCommandLine({"skarvel", "/var/log/syslog"}).files, Files{"/var/log/syslog"});
    // Cleaning takes out the single dot, the doubled slash and "old/..", which leaves
    // /var/log/syslog.
    EXPECT_EQ(app::parseCommandLine({"skarvel", "/var/./log//old/../syslog"}).files, Files{"/var/log/syslog"});
    // Several files keep their order, each taken as one alone would be.
    EXPECT_EQ(app::parseCommandLine({"skarvel", "b.log", "/var/log/syslog", "a.log"}).files,
              (Files{here + "/b.log", "/var/log/syslog", here + "/a.log"}));
    // After "--" a name that looks like an option is a file.
    const CommandLine dashed = app::parseCommandLine({"skarvel", "--", "-odd.log"});
    // Without the "--" the leading dash would make this an option, as with "-x" in the table
    // above.
    EXPECT_EQ(dashed.action, Action::Run);
    EXPECT_EQ(dashed.files, Files{here + "/-odd.log"});
    EXPECT_TRUE(app::parseCommandLine({"skarvel"}).files.empty());
}

// File names are bytes: whatever is not UTF-8 in them comes through as it was given.
struct FileBytesCase {
    const char* name;
    std::string argument;
    std::string file; // "{here}/" stands for the working folder
};

class FileBytes : public ::testing::TestWithParam<FileBytesCase> {};

TEST_P(FileBytes, AreKeptAsGiven)
{
    const FileBytesCase& c = GetParam();
    const CommandLine parsed = app::parseCommandLine({"skarvel", c.argument});
    EXPECT_EQ(parsed.action, Action::Run) << parsed.output.toStdString();
    std::string expected = c.file;
    // rfind at position 0 is a test for a prefix. Only the six characters of "{here}" are
    // replaced, so the slash after them stays and joins the folder to the name.
    if (expected.rfind("{here}", 0) == 0)
        expected.replace(0, 6, workingFolder());
    EXPECT_EQ(parsed.files, std::vector<std::string>{expected});
}

// The valid name in Utf8 stands beside names that are not UTF-8: a lone 0xE9, the bytes of the
// surrogate U+DCE9, the first two bytes of a three-byte sequence, and 0xFF after a valid four-byte
// character. A plain conversion to QString and back would turn the bad bytes into replacement
// characters and so name another file.
INSTANTIATE_TEST_SUITE_P(
    Names, FileBytes,
    ::testing::Values(
        FileBytesCase{"Latin1", "/logs/lat\xe9.log", "/logs/lat\xe9.log"},
        FileBytesCase{"Utf8", "/logs/lat\xc3\xa9.log", "/logs/lat\xc3\xa9.log"},
        FileBytesCase{"RelativeAndCleaned", "old/../lat\xe9.log", "{here}/lat\xe9.log"},
        // What a surrogate would be in UTF-8 is no valid UTF-8: three bytes, not one character.
        FileBytesCase{"EncodedSurrogate", "/logs/\xed\xb3\xa9.log", "/logs/\xed\xb3\xa9.log"},
        FileBytesCase{"CutSequenceAtTheEnd", "/logs/a\xe2\x82", "/logs/a\xe2\x82"},
        FileBytesCase{"FourByteCharacterBesideABadByte", "/logs/\xf0\x9f\x93\x9c\xff", "/logs/\xf0\x9f\x93\x9c\xff"}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
