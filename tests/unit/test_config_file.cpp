/*
 * Tests reading, writing and creating the configuration file, a text of Key=value lines. Loading
 * is checked by a table of contents and the values they must give. Saving is checked for its exact
 * bytes and for what happens to the file on disk: it is normally replaced by a new one with the
 * same owner and mode, but written in place when the owner or group could not be kept. Problems in
 * creating a file go to a report callback, which the tests either record or treat as a failure.
 * Tests that depend on user rights skip themselves when run as the wrong user.
 */
#include "TestFiles.h"
#include "platform/PlatformError.h"
#include "settings/ConfigFile.h"

#include <QStringList>
#include <dirent.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::Encoding;
using settings::Settings;

// What a saved file starts with; the second line is a single blank. None of the three lines has a
// key and an equals sign, so loading finds no value in them.
const std::string kHeader = "//Morvath configuration file\r\n \r\n//[ S E T T I N G S ]\r\n";

// Records what saving tells instead of showing it.
class MessageRecorder {
public:
    // The returned function holds a pointer to this recorder, so the recorder must outlive it.
    settings::Report report()
    {
        return [this](const QString& text, const QString& caption) { shown << caption + ": " + text; };
    }
    QStringList shown;
};

// For a save whose file can be made: being told otherwise fails the test.
const settings::Report kNothingToTell = [](const QString& text, const QString& caption) {
    ADD_FAILURE() << "told " << (caption + ": " + text).toStdString();
};

struct LoadCase {
    const char* name;
    std::string contents;
    std::string target;
    std::int32_t checking;
    std::int32_t updating;
    Encoding encoding; // the settings start as Ansi
};

class LoadConfigCases : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadConfigCases, ReadsTheValues)
{
    const LoadCase& c = GetParam();
    TestFolder folder;
    const std::string path = folder.write("Skarvel.conf", c.contents);
    Settings s;
    // Starting values that no row expects, so a value left untouched shows up. A key that is
    // missing or has no usable number must give 300 for a speed, and a missing target an empty
    // string.
    s.TargetLog = "before";
    s.CheckingSpeed = 111;
    s.UpdatingSpeed = 222;
    settings::LoadConfig(path, s);
    EXPECT_EQ(s.TargetLog, c.target);
    EXPECT_EQ(s.CheckingSpeed, c.checking);
    EXPECT_EQ(s.UpdatingSpeed, c.updating);
    EXPECT_EQ(s.encoding, c.encoding);
}

// Numbers may be hexadecimal: $1F4 is 500 and 0x20 is 32. A blank after the digits makes the value
// no number, so 300 is used. Only the low 32 bits count: 4294967316 is 4294967296 + 20 and gives
// 20. Keys must match in case and start the line, and the first match wins even when its value is
// empty. A line EOF! or a byte 0x1A ends the reading, so keys after it are not seen. A CR inside a
// line is dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadConfigCases,
    ::testing::Values(
        LoadCase{"as_written", kHeader + "TargetLog=/var/log/app.log\r\nCheckingSpeed=50\r\nUpdatingSpeed=70\r\nEncoding=UTF-8\r\n",
                 "/var/log/app.log", 50, 70, Encoding::Utf8},
        LoadCase{"lf_only", "TargetLog=/a\nCheckingSpeed=20\nEncoding=ANSI\n", "/a", 20, 300, Encoding::Ansi},
        LoadCase{"hex_dollar", "CheckingSpeed=$1F4\r\nUpdatingSpeed=0x20\r\n", "", 500, 32, Encoding::Ansi},
        LoadCase{"trailing_blank", "CheckingSpeed=250 \r\n", "", 300, 300, Encoding::Ansi},
        LoadCase{"negative", "CheckingSpeed=-5\r\n", "", -5, 300, Encoding::Ansi},
        LoadCase{"not_a_number", "CheckingSpeed=fast\r\nUpdatingSpeed=\r\n", "", 300, 300, Encoding::Ansi},
        LoadCase{"low_32_bits", "CheckingSpeed=4294967316\r\n", "", 20, 300, Encoding::Ansi},
        LoadCase{"first_wins_even_empty", "TargetLog=\r\nTargetLog=/second\r\n", "", 300, 300, Encoding::Ansi},
        LoadCase{"lower_case_key", "targetlog=/x\r\nencoding=UTF-8\r\nEncoding=utf-8\r\n", "", 300, 300, Encoding::Ansi},
        LoadCase{"blank_before_key", " TargetLog=/x\r\n", "", 300, 300, Encoding::Ansi},
        LoadCase{"eof_marker", "EOF!\r\nTargetLog=/x\r\nCheckingSpeed=40\r\n", "", 300, 300, Encoding::Ansi},
        LoadCase{"eof_after", "TargetLog=/x\r\nEOF!\r\nCheckingSpeed=40\r\n", "/x", 300, 300, Encoding::Ansi},
        LoadCase{"equals_in_path", "TargetLog=/logs/a=b.log\r\n", "/logs/a=b.log", 300, 300, Encoding::Ansi},
        LoadCase{"byte_1a_ends_text", "TargetLog=/x\x1A junk\r\nCheckingSpeed=40\r\n", "/x", 300, 300, Encoding::Ansi},
        LoadCase{"lone_cr_dropped", "TargetLog=/a\rb\r\n", "/ab", 300, 300, Encoding::Ansi},
        LoadCase{"comment_never_matches", "//TargetLog=/x\r\n", "", 300, 300, Encoding::Ansi},
        LoadCase{"no_final_line_end", "CheckingSpeed=45", "", 45, 300, Encoding::Ansi},
        LoadCase{"binary_garbage", std::string("\0\xFF=\x01\n\x80\x81", 7), "", 300, 300, Encoding::Ansi},
        LoadCase{"empty_file", "", "", 300, 300, Encoding::Ansi}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LoadConfig, NoFileChangesNothing)
{
    TestFolder folder;
    Settings s;
    s.TargetLog = "kept";
    s.CheckingSpeed = 42;
    s.encoding = Encoding::Utf8;
    // Unlike an empty file, which sets the speeds to 300, a missing file leaves the settings as
    // they were.
    settings::LoadConfig(folder.path("Skarvel.conf"), s);
    EXPECT_EQ(s.TargetLog, "kept");
    EXPECT_EQ(s.CheckingSpeed, 42);
    EXPECT_EQ(s.encoding, Encoding::Utf8);
    // A folder of that name is no file either.
    ::mkdir(folder.path("dir.conf").c_str(), 0755);
    settings::LoadConfig(folder.path("dir.conf"), s);
    EXPECT_EQ(s.TargetLog, "kept");
}

TEST(SaveConfig, WritesTheFileByteForByteAndReadsItBack)
{
    TestFolder folder;
    MessageRecorder messages;
    const std::string path = folder.path("Skarvel.conf");
    Settings s;
    // An equals sign, a blank and a byte that is not UTF-8 on its own: all have to come back
    // unchanged.
    s.TargetLog = "/logs/a=b \xE9.log";
    s.CheckingSpeed = -20;
    s.UpdatingSpeed = 999;
    s.encoding = Encoding::Utf8;
    EXPECT_TRUE(settings::SaveConfig(path, s, messages.report()));
    EXPECT_EQ(TestFolder::read(path), kHeader + "TargetLog=/logs/a=b \xE9.log\r\nCheckingSpeed=-20\r\nUpdatingSpeed=999\r\n"
                                                "Encoding=UTF-8\r\n");
    EXPECT_TRUE(messages.shown.isEmpty()); // a missing file is created silently

    // A fresh object, so the values compared below cannot be left over from the one that was
    // saved.
    Settings back;
    settings::LoadConfig(path, back);
    EXPECT_EQ(back.TargetLog, s.TargetLog);
    EXPECT_EQ(back.CheckingSpeed, -20);
    EXPECT_EQ(back.UpdatingSpeed, 999);
    EXPECT_EQ(back.encoding, Encoding::Utf8);

    // The second text is shorter than the first, so bytes left over from the old file would show
    // at the end.
    back.encoding = Encoding::Ansi;
    back.TargetLog.clear();
    settings::SaveConfig(path, back, messages.report());
    EXPECT_EQ(TestFolder::read(path), kHeader + "TargetLog=\r\nCheckingSpeed=-20\r\nUpdatingSpeed=999\r\nEncoding=ANSI\r\n");
}

TEST(SaveConfig, ReplacesTheFileWholeAndLeavesNoTemporaryFile)
{
    TestFolder folder;
    // Far longer than the new text and with a mode of its own, to show that no old bytes remain
    // and that the mode is carried over.
    const std::string path = folder.write("Skarvel.conf", std::string(100000, 'x'));
    ::chmod(path.c_str(), 0600);
    struct stat before {};
    ::stat(path.c_str(), &before);
    settings::SaveConfig(path, Settings{}, kNothingToTell);
    EXPECT_EQ(TestFolder::read(path), settings::configText(Settings{}));
    struct stat after {};
    ::stat(path.c_str(), &after);
    EXPECT_EQ(after.st_mode & 0777, 0600u); // the file keeps its permissions
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the old one's place
    int entries = 0;
    DIR* dir = ::opendir(folder.path("").c_str());
    // Counts the entries that do not start with a dot, plus hidden ones that start with .Skarvel,
    // where a leftover temporary file would show. Only Skarvel.conf itself may be counted.
    while (dirent* e = ::readdir(dir))
        entries += e->d_name[0] != '.' || std::string(e->d_name).rfind(".Skarvel", 0) == 0;
    ::closedir(dir);
    EXPECT_EQ(entries, 1);
}

TEST(SaveConfig, KeepsTheOwnerGroupAndModeOfTheFileItReplaces)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make a file that belongs to another user";
    TestFolder folder;
    const std::string path = folder.write("Skarvel.conf", "old");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    struct stat before {};
    ::stat(path.c_str(), &before);
    settings::SaveConfig(path, Settings{}, kNothingToTell);
    struct stat after {};
    ::stat(path.c_str(), &after);
    EXPECT_EQ(TestFolder::read(path), settings::configText(Settings{}));
    EXPECT_NE(after.st_ino, before.st_ino); // replaced, not written over
    // The test runs as root, so a new file would belong to root unless the old owner was carried
    // over to it.
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_gid, 65534u);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
}

// Who owns the file that a process with user and group 65534 then saves. Such a process cannot
// give a file to another user, nor to a group it is not in.
struct OwnerCase {
    const char* name;
    uid_t uid;
    gid_t gid;
};

class SaveConfigForeignOwner : public ::testing::TestWithParam<OwnerCase> {};

// A user who may write the file but may not give a new file its owner or group gets it written
// in place: it keeps its owner, group and mode and its contents are whole.
TEST_P(SaveConfigForeignOwner, IsWrittenInPlace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make the file and to become another user";
    const OwnerCase& c = GetParam();
    // The child must be able to make files in this folder, so that the ownership and not a closed
    // folder is what leads to writing in place.
    TestFolder folder;
    ::chmod(folder.path("").c_str(), 0777);
    const std::string path = folder.write("Skarvel.conf", std::string(5000, 'x'));
    ASSERT_EQ(::chown(path.c_str(), c.uid, c.gid), 0);
    // Everyone may write the file, so the child can open it without owning it.
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    struct stat before {};
    ::stat(path.c_str(), &before);

    // Giving up root cannot be undone, so it happens in a child process and the parent stays root
    // for the checks and the tests that follow.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As the user nobody, with no supplementary groups.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(2);
        // No exception may leave the child, or it would go on as a second copy of the test runner.
        // The exit code tells the parent what happened: 0 for a save that returned, 1 for an
        // exception, 2 for a failed change of user. _exit also skips the exit handlers and buffers
        // copied from the parent.
        try {
            settings::SaveConfig(path, Settings{}, kNothingToTell);
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code has a meaning only after a normal exit, so a death by signal is ruled out
    // first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    struct stat after {};
    ::stat(path.c_str(), &after);
    EXPECT_EQ(TestFolder::read(path), settings::configText(Settings{}));
    // The same inode shows that the file was written in place; a replacement would have a new one.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, c.uid);
    EXPECT_EQ(after.st_gid, c.gid);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    int entries = 0; // no temporary file left behind
    DIR* dir = ::opendir(folder.path("").c_str());
    while (dirent* e = ::readdir(dir))
        entries += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
    ::closedir(dir);
    EXPECT_EQ(entries, 1);
}

// In the first row neither the user nor the group is the child's own. In the second the child owns
// the file, and the foreign group alone must be enough to have it written in place.
INSTANTIATE_TEST_SUITE_P(Owners, SaveConfigForeignOwner,
                         ::testing::Values(OwnerCase{"OtherUserAndGroup", 0, 0},
                                           OwnerCase{"OwnUserOtherGroup", 65534, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(SaveConfig, WritesThroughALinkToTheFileItNames)
{
    TestFolder folder;
    const std::string real = folder.write("real.conf", "old");
    ASSERT_EQ(::symlink(real.c_str(), folder.path("Skarvel.conf").c_str()), 0);
    settings::SaveConfig(folder.path("Skarvel.conf"), Settings{}, kNothingToTell);
    EXPECT_EQ(TestFolder::read(real), settings::configText(Settings{}));
    struct stat st {};
    ::lstat(folder.path("Skarvel.conf").c_str(), &st);
    // lstat looks at the link itself, where stat would follow it. Had the new file been renamed
    // over the link, a regular file would stand here.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(SaveConfig, FileThatCannotBeCreatedIsReportedAndNothingIsWritten)
{
    TestFolder folder;
    MessageRecorder messages;
    // A folder stands where the file should be: it cannot be created.
    const std::string path = folder.path("Skarvel.conf");
    ::mkdir(path.c_str(), 0755);
    // The failure is told through the report and not by the return value, while CreateConfigFile
    // returns false for the same path.
    EXPECT_TRUE(settings::SaveConfig(path, Settings{}, messages.report()));
    // The recorder puts the caption before the text, so this is one message with the caption Info.
    EXPECT_EQ(messages.shown, QStringList({"Info: Error 4294967295"}));
    EXPECT_FALSE(settings::CreateConfigFile(path, messages.report()));
}

TEST(SaveConfig, ExistingFileThatMayNotBeWrittenThrows)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not apply to root";
    TestFolder folder;
    const std::string path = folder.write("Skarvel.conf", "keep");
    ::chmod(path.c_str(), 0444);
    // The folder would allow a new file to take this one's place, but the missing write permission
    // of the file itself must stop the save and leave the old contents.
    EXPECT_THROW(settings::SaveConfig(path, Settings{}, kNothingToTell), platform::PlatformError);
    EXPECT_EQ(TestFolder::read(path), "keep");
}

TEST(CreateConfigFile, MakesAnEmptyFileOnlyWhenThereIsNone)
{
    TestFolder folder;
    EXPECT_TRUE(settings::CreateConfigFile(folder.path("new.conf"), kNothingToTell));
    EXPECT_EQ(TestFolder::read(folder.path("new.conf")), "");
    folder.write("old.conf", "content");
    // A file that is already there counts as success and keeps its contents.
    EXPECT_TRUE(settings::CreateConfigFile(folder.path("old.conf"), kNothingToTell));
    EXPECT_EQ(TestFolder::read(folder.path("old.conf")), "content");
}

TEST(FindConfigValue, ExtractValueTakesAllAfterTheFirstEquals)
{
    // The last argument is the index of the first equals sign: 3 in "Key=a=b", so the value starts
    // at 4 and keeps the second sign. In the next call the line's key "Ke" is only the beginning
    // of the wanted "Key", which is no match.
    EXPECT_EQ(settings::ExtractValue("Key", "Key", "Key=a=b", 3), std::optional<std::string>("a=b"));
    EXPECT_EQ(settings::ExtractValue("Key", "Ke", "Ke=y", 2), std::nullopt);
    TestFolder folder;
    // One line of 10 MiB stands before the key, so the search has to get past a very long line and
    // still find the next one.
    const std::string path = folder.write("c", std::string(10 * 1024 * 1024, 'z') + "\nKey=found\n");
    EXPECT_EQ(settings::FindConfigValue(path, "Key"), "found");
    // A key that is not in the file gives an empty string, not an error.
    EXPECT_EQ(settings::FindConfigValue(path, "Other"), "");
}

} // namespace
