/*
 * Exercises a preferences file through loading, changing and saving, with known bytes written to a
 * TestFolder and the results compared. The usual path is load, whose message is empty when nothing
 * is wrong, then set, setFlag or remove, then save, which writes the file or throws. Where a test
 * must prove what reached the disk, it reads the file's bytes or loads a second Preferences object
 * from the same path. Two tables of cases drive the damaged files and the backslash escapes; the
 * other tests cover two writers sharing a file, size limits, permissions and ownership.
 */
#include "platform/PlatformError.h"
#include "settings/Preferences.h"

#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "TestFiles.h"

namespace {

using settings::Preferences;

TEST(Preferences, WrittenValuesAndUnknownKeysReadBackTheSame)
{
    TestFolder folder;
    folder.write("Skarvel.prefs", "# from a newer version\nrecent.0=/var/log/syslog\nfind.regex=true\n");
    Preferences prefs(folder.path("Skarvel.prefs"));
    ASSERT_TRUE(prefs.load().isEmpty());
    // The default passed is the opposite of the value in the file, so true can come from the file
    // alone. The next check is for a key the file lacks, which falls back to its default.
    EXPECT_TRUE(prefs.flag("find.regex", false));
    EXPECT_FALSE(prefs.flag("find.matchCase", false));
    prefs.setFlag("find.matchCase", true);
    // The value holds what could break a file of key=value lines: a backslash, both line break
    // characters, a second equals sign and text outside ASCII.
    prefs.set("odd", "back\\slash, line\nfeed and \r = signs, привет");
    prefs.save();

    // A fresh object has nothing in memory, so these values must have gone through the file.
    Preferences again(folder.path("Skarvel.prefs"));
    ASSERT_TRUE(again.load().isEmpty());
    EXPECT_EQ(again.value("recent.0"), "/var/log/syslog");
    EXPECT_TRUE(again.flag("find.matchCase", false));
    EXPECT_EQ(again.value("odd"), "back\\slash, line\nfeed and \r = signs, привет");
}

TEST(Preferences, NoFileGivesTheDefaultsSilently)
{
    TestFolder folder;
    Preferences prefs(folder.path("Skarvel.prefs"));
    EXPECT_TRUE(prefs.load().isEmpty());
    // With no file the default passed in comes back, hence true here.
    EXPECT_TRUE(prefs.flag("find.regex", true));
}

// Splits at line feeds and leaves carriage returns in place, so a CRLF line differs from an LF
// one. A final line feed adds no empty line: "a\n\nb\n" gives "a", "" and "b", and so does the
// same text without its last line feed. Comparisons through this function therefore don't notice
// whether the last line was ended.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // find gives npos on a last line without a line feed; min turns that into the text's size,
        // and start then moves past the end and stops the loop.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Puts one key at the very start and another after more than twice kMaxFileBytes, so a reader that
// stops at the limit finds the first and misses the second.
std::string largerThanWhatIsRead()
{
    std::string text = "find.regex=true\n";
    while (text.size() <= 2 * Preferences::kMaxFileBytes)
        text += "# filler filler filler filler filler filler filler filler\n";
    return text + "recent.1=/late.log\n";
}

struct Damage {
    const char* name;
    std::string bytes;
    const char* named; // what the message names
    // Values expected after load. The checks pass "(none)" as the default, so an entry with that
    // value means the key must not have been read.
    Preferences::Entries read;
};

class DamagedPreferences : public ::testing::TestWithParam<Damage> {};

// What can be read is read; the rest is kept as it was, and the damaged file is copied aside
// before the first save over it.
TEST_P(DamagedPreferences, AreReadAsFarAsTheyCanAndKeptWhole)
{
    const Damage& damage = GetParam();
    TestFolder folder;
    const std::string path = folder.write("Skarvel.prefs", damage.bytes);
    ::chmod(path.c_str(), 0600);
    Preferences prefs(path);
    const QString message = prefs.load();
    EXPECT_TRUE(message.contains(QString::fromStdString(path))) << message.toStdString();
    EXPECT_TRUE(message.contains(damage.named)) << message.toStdString();
    EXPECT_TRUE(message.contains("Skarvel.prefs.bak")) << message.toStdString();
    for (const auto& [key, value] : damage.read)
        EXPECT_EQ(prefs.value(key, "(none)"), value) << key;

    prefs.setFlag("find.matchCase", true);
    prefs.save();
    // Compared inside EXPECT_TRUE, so a mismatch does not print both contents, which in the
    // tooLarge case run past twice kMaxFileBytes.
    EXPECT_TRUE(TestFolder::read(path + ".bak") == damage.bytes);
    struct stat st {};
    ASSERT_EQ(::stat((path + ".bak").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // as private as the file
    // The saved file should be the damaged one plus a header line in front and the flag just set.
    // With those two taken out, what remains must equal the original lines in their order,
    // unreadable ones included.
    std::vector<std::string> kept = linesOf(TestFolder::read(path));
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.front(), "# Skarvel preferences");
    kept.erase(kept.begin());
    std::erase(kept, "find.matchCase=true");
    EXPECT_TRUE(kept == linesOf(damage.bytes)); // every line, as it was

    Preferences again(path);
    // The damaged lines are still in the saved file, so loading it gives a message again.
    EXPECT_FALSE(again.load().isEmpty());
    EXPECT_TRUE(again.flag("find.matchCase", false));
    for (const auto& [key, value] : damage.read)
        EXPECT_EQ(again.value(key, "(none)"), value) << key;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedPreferences,
    ::testing::Values(
        Damage{"strayLine", "find.regex=true\njust words\nrecent.1=/a.log\n", "at line 2",
               {{"find.regex", "true"}, {"recent.1", "/a.log"}}},
        Damage{"latin1", "find.regex=true\nrecent.1=/logs/caf\xe9.log\nview.lineNumbers=true\n", "at line 2",
               {{"find.regex", "true"}, {"recent.1", "(none)"}, {"view.lineNumbers", "true"}}},
        Damage{"binary", "find.regex=true\n\x89PNG\r\n\x1A\n" + std::string("\0\x01\xff\n", 4) + "recent.1=/a.log",
               "at line 2 and 2 more lines", {{"find.regex", "true"}, {"recent.1", "/a.log"}}},
        Damage{"badKey", "find regex=false\nfind.regex=true\n", "at line 1", {{"find.regex", "true"}}},
        Damage{"tooLarge", largerThanWhatIsRead(), "larger than 1 MiB",
               {{"find.regex", "true"}, {"recent.1", "(none)"}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Preferences, ACleanFileIsNotCopiedAside)
{
    TestFolder folder;
    const std::string path = folder.write("Skarvel.prefs", "# Skarvel preferences\nfind.regex=true\n");
    Preferences prefs(path);
    ASSERT_TRUE(prefs.load().isEmpty());
    prefs.setFlag("find.regex", false);
    prefs.save();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path + ".bak")));
    // The header already there is not added a second time, and the changed key keeps its place.
    EXPECT_EQ(TestFolder::read(path), "# Skarvel preferences\nfind.regex=false\n");
}

struct Escape {
    const char* name;
    // The text as it stands in the file, once the C++ literal's own escapes are resolved; value is
    // what reading it must give.
    std::string written;
    std::string value;
};

class PreferenceEscapes : public ::testing::TestWithParam<Escape> {};

// A backslash that escapes nothing known stands for itself, so a pattern written by hand reads
// as it looks; written back, every backslash is escaped, which older readers read too.
TEST_P(PreferenceEscapes, ReadAsWrittenAndWrittenForOlderReaders)
{
    TestFolder folder;
    const std::string path = folder.write("Skarvel.prefs", "x=" + GetParam().written + "\n");
    Preferences prefs(path);
    ASSERT_TRUE(prefs.load().isEmpty());
    EXPECT_EQ(prefs.value("x"), GetParam().value);

    prefs.set("x", prefs.value("x")); // unchanged: the line stays as written
    prefs.set("copy", prefs.value("x"));
    prefs.save();
    const std::vector<std::string> lines = linesOf(TestFolder::read(path));
    // The file was written without a header, so the save puts one at index 0 and the original line
    // moves to index 1. The new key "copy" goes to the end.
    EXPECT_EQ(lines[1], "x=" + GetParam().written);
    const std::string line = lines.back();
    ASSERT_TRUE(line.starts_with("copy=")) << line;
    // Walks the escapes in pairs: ++i steps over the character after a backslash, so the second
    // half of an escaped backslash is not taken for the start of another escape. Just a backslash,
    // n or r may follow.
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] == '\\') {
            ASSERT_LT(i + 1, line.size()) << line;
            EXPECT_NE(std::string("\\nr").find(line[++i]), std::string::npos) << line;
        }
    Preferences again(path);
    ASSERT_TRUE(again.load().isEmpty());
    EXPECT_EQ(again.value("x"), GetParam().value);
    EXPECT_EQ(again.value("copy"), GetParam().value);
}

// In escapedThenUnknown the file holds three backslashes and a d. The first two make one
// backslash, the third escapes nothing known and stays, so the value is two backslashes and a d;
// "copy" must then be written with four.
INSTANTIATE_TEST_SUITE_P(Table, PreferenceEscapes,
                         ::testing::Values(Escape{"wordBoundaries", "\\bTIMEOUT\\b", "\\bTIMEOUT\\b"},
                                           Escape{"tab", "a\\tb", "a\\tb"},
                                           Escape{"lastCharacter", "ends\\", "ends\\"},
                                           Escape{"escapedBackslash", "\\\\b", "\\b"},
                                           Escape{"escapedThenUnknown", "\\\\\\d", "\\\\d"},
                                           Escape{"lineBreaks", "a\\nb\\r", "a\nb\r"}),
                         [](const auto& row) { return std::string(row.param.name); });

// A file written by hand as the README shows it: a change writes that one line and keeps the rest.
TEST(Preferences, AHandWrittenFileKeepsEveryLineThroughASave)
{
    TestFolder folder;
    const std::string text = "# mine\n"
                             "find.matchCase=false\n"
                             "highlight.count=1\n"
                             "highlight.1=r;-;#ffb0b0;\\bTIMEOUT\\b\n"
                             "recent.1=/var/log/app.log\n"
                             "\n"
                             "view.lineNumbers=true\r\n"
                             "some.future.key=42\n";
    const std::string path = folder.write("Skarvel.prefs", text);
    Preferences prefs(path);
    ASSERT_TRUE(prefs.load().isEmpty());
    EXPECT_EQ(prefs.value("highlight.1"), "r;-;#ffb0b0;\\bTIMEOUT\\b");
    prefs.setFlag("find.matchCase", true);
    prefs.save();
    std::string expected = "# Skarvel preferences\n" + text;
    // 20 is the length of "find.matchCase=false". The rest of the expected text is untouched,
    // including the blank line, the unknown key and the one CRLF ending.
    expected.replace(expected.find("find.matchCase=false"), 20, "find.matchCase=true");
    EXPECT_EQ(TestFolder::read(path), expected);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path + ".bak")));
}

// Two windows on one file, each changing its own keys and writing in turn.
TEST(Preferences, TwoWritersKeepEachOthersChanges)
{
    TestFolder folder;
    const std::string path = folder.write("Skarvel.prefs", "find.regex=false\n"
                                                           "highlight.count=2\n"
                                                           "highlight.1=-;-;#ff0000;a\n"
                                                           "highlight.2=-;-;#00ff00;b\n"
                                                           "recent.1=/a.log\n"
                                                           "recent.2=/b.log\n");
    Preferences first(path);
    Preferences second(path);
    ASSERT_TRUE(first.load().isEmpty());
    ASSERT_TRUE(second.load().isEmpty());

    first.setFlag("find.matchCase", true);
    first.save();
    second.setFlag("view.lineNumbers", true);
    // The first object loaded recent.2 earlier and still holds it, so its next save must not bring
    // the key back.
    second.remove("recent.2"); // the recent list shortened
    second.save();
    // Removes the count and both rules, then sets the count and rule 1 anew, which leaves
    // highlight.2 as the deletion the other object must respect.
    first.removeStartingWith("highlight."); // a rule deleted
    first.set("highlight.count", "1");
    first.set("highlight.1", "-;-;#0000ff;c");
    first.save();
    EXPECT_EQ(first.value("view.lineNumbers"), "true"); // a save brings in what the other wrote
    second.setFlag("find.regex", true); // with the deleted rule still in its picture
    second.save();

    Preferences file(path);
    ASSERT_TRUE(file.load().isEmpty());
    const Preferences::Entries expected{{"find.regex", "true"},       {"highlight.count", "1"},
                                        {"recent.1", "/a.log"},       {"find.matchCase", "true"},
                                        {"view.lineNumbers", "true"}, {"highlight.1", "-;-;#0000ff;c"}};
    for (const auto& [key, value] : expected)
        EXPECT_EQ(file.value(key), value) << key;
    // The loop above can't show that a key is absent, so the removed ones are checked through a
    // default.
    EXPECT_EQ(file.value("highlight.2", "(removed)"), "(removed)");
    EXPECT_EQ(file.value("recent.2", "(removed)"), "(removed)");
}

TEST(Preferences, UnreadableFileIsNotWrittenOver)
{
    // Root is not held back by permission bits, so the mode set below would not make the read
    // fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads anything; the unprivileged run covers this";
    TestFolder folder;
    const std::string path = folder.write("Skarvel.prefs", "a=1\n");
    ::chmod(path.c_str(), 0200);
    Preferences prefs(path);
    EXPECT_TRUE(prefs.load().contains("cannot be read"));
    prefs.set("b", "2");
    // The file's mode still allows writing, but its contents are unknown to this object, so save
    // must throw rather than replace them.
    EXPECT_THROW(prefs.save(), platform::PlatformError);
    ::chmod(path.c_str(), 0600);
    EXPECT_EQ(TestFolder::read(path), "a=1\n");
}

TEST(Preferences, AFileFarTooLargeIsNotRewritten)
{
    TestFolder folder;
    const std::string path = folder.sparse("Skarvel.prefs", Preferences::kMaxKeptBytes + 1, 0, "find.regex=true\n");
    Preferences prefs(path);
    EXPECT_TRUE(prefs.load().contains("never written over"));
    // One byte over kMaxKeptBytes, the file still has its beginning read; what is refused is the
    // save, which must leave the size as it was and make no copy.
    EXPECT_TRUE(prefs.flag("find.regex", false));
    prefs.set("b", "2");
    EXPECT_THROW(prefs.save(), platform::PlatformError);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(static_cast<std::size_t>(st.st_size), Preferences::kMaxKeptBytes + 1);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path + ".bak")));
}

TEST(Preferences, AFolderInItsPlaceGivesTheDefaultsAndAMessage)
{
    TestFolder folder;
    ::mkdir(folder.path("Skarvel.prefs").c_str(), 0755);
    Preferences prefs(folder.path("Skarvel.prefs"));
    EXPECT_FALSE(prefs.load().isEmpty());
}

TEST(Preferences, SavingKeepsModeAndOwner)
{
    TestFolder folder;
    const std::string path = folder.write("Skarvel.prefs", "a=1\n");
    ::chmod(path.c_str(), 0640);
    const bool root = ::geteuid() == 0;
    // Giving a file to another owner takes root, so ownership is set and checked in that case
    // alone; the mode is checked in both.
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    Preferences prefs(path);
    ASSERT_TRUE(prefs.load().isEmpty());
    prefs.set("a", "2");
    prefs.save();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    EXPECT_EQ(TestFolder::read(path), "# Skarvel preferences\na=2\n");
}

TEST(Preferences, AFolderWhereNoFileCanBeMadeIsWrittenInPlace)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may make files anywhere; the unprivileged run covers this";
    TestFolder folder;
    const std::string path = folder.write("Skarvel.prefs", "a=1\n");
    // The folder loses its write permission while the file keeps its own, so no new file can be
    // made beside it but the existing one can still be opened for writing.
    const std::string dir = path.substr(0, path.rfind('/'));
    ::chmod(dir.c_str(), 0555);
    Preferences prefs(path);
    prefs.load();
    prefs.set("a", "3");
    prefs.save();
    ::chmod(dir.c_str(), 0755);
    EXPECT_EQ(TestFolder::read(path), "# Skarvel preferences\na=3\n");
}

} // namespace
