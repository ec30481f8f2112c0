/*
 * Checks that the list of recently opened files and the set of open tabs come back intact from the
 * preferences file. Both lists hold their entries in a Preferences object under numbered keys,
 * recent.N and tabs.N, so the tests call save() to put a change on disk and load() to see it in
 * another object. Apart from the first test, which never saves, they write the file through one
 * Preferences object or by hand and read it back through a fresh one. Expected paths are compared
 * byte for byte, including bytes that are not valid UTF-8.
 */
#include "settings/OpenTabs.h"
#include "settings/RecentFiles.h"

#include <gtest/gtest.h>

#include "TestFiles.h"

namespace {

using settings::Preferences;
using settings::RecentFiles;
using Paths = std::vector<std::string>;

TEST(RecentFiles, MostRecentFirstEachOnceAtMostTen)
{
    TestFolder folder;
    Preferences prefs(folder.path("Skarvel.prefs"));
    RecentFiles recent(prefs);
    EXPECT_TRUE(recent.entries().empty());
    recent.add("/logs/a.log");
    recent.add("/logs/b.log");
    recent.add("/logs/a.log"); // opened again: moves up, not twice
    EXPECT_EQ(recent.entries(), (Paths{"/logs/a.log", "/logs/b.log"}));
    // Twelve adds on top of a.log and b.log make fourteen paths; the ten newest are 11 down to 2,
    // so 0, 1 and both earlier ones are gone.
    for (int i = 0; i < 12; ++i)
        recent.add("/logs/" + std::to_string(i) + ".log");
    const Paths ten = recent.entries();
    ASSERT_EQ(ten.size(), 10u);
    EXPECT_EQ(ten.front(), "/logs/11.log");
    EXPECT_EQ(ten.back(), "/logs/2.log"); // the oldest ones dropped off
}

TEST(RecentFiles, KeptInThePreferencesFileAndCleared)
{
    TestFolder folder;
    {
        Preferences prefs(folder.path("Skarvel.prefs"));
        prefs.set("find.regex", "true");
        RecentFiles recent(prefs);
        recent.add("/logs/old.log");
        recent.add("/logs/new folder/app & more.log");
        recent.add("/logs/\xd0\xbb\xd0\xbe\xd0\xb3.log");
        recent.add("/logs/not utf-8 \xff.log"); // kept escaped: the file stays UTF-8
        recent.add("/logs/line\nbreak.log");    // cannot be opened at all
        prefs.save();
    }
    Preferences prefs(folder.path("Skarvel.prefs"));
    ASSERT_TRUE(prefs.load().isEmpty()); // which it is not when the file is no UTF-8
    RecentFiles recent(prefs);
    EXPECT_EQ(recent.entries(), (Paths{"/logs/not utf-8 \xff.log", "/logs/\xd0\xbb\xd0\xbe\xd0\xb3.log",
                                       "/logs/new folder/app & more.log", "/logs/old.log"}));
    // The path with the line break took no number: the not UTF-8 path, added just before it, is
    // recent.1 and this one is recent.2, stored as its raw bytes.
    EXPECT_EQ(prefs.value("recent.2"), "/logs/\xd0\xbb\xd0\xbe\xd0\xb3.log");
    recent.clear();
    prefs.save();
    const std::string text = TestFolder::read(folder.path("Skarvel.prefs"));
    EXPECT_EQ(text.find("recent."), std::string::npos) << text;
    EXPECT_NE(text.find("find.regex=true"), std::string::npos) << text; // other entries stay
}

TEST(RecentFiles, TwoWindowsKeepWhatEachOpened)
{
    TestFolder folder;
    folder.write("Skarvel.prefs", "recent.1=/logs/old.log\n");
    Preferences first(folder.path("Skarvel.prefs"));
    Preferences second(folder.path("Skarvel.prefs"));
    ASSERT_TRUE(first.load().isEmpty());
    ASSERT_TRUE(second.load().isEmpty());
    // The temporary list writes into the Preferences object it is given, so saving that object is
    // enough to keep the path.
    RecentFiles(first).add("/logs/a.log");
    first.save();
    // The second object was loaded before a.log was saved and knows only old.log, yet its save
    // must not lose a.log. The final order, old, b, a, shows that both windows' additions were
    // merged.
    RecentFiles(second).add("/logs/b.log");
    second.save();
    RecentFiles(first).add("/logs/old.log");
    first.save();

    Preferences file(folder.path("Skarvel.prefs"));
    ASSERT_TRUE(file.load().isEmpty());
    EXPECT_EQ(RecentFiles(file).entries(), (Paths{"/logs/old.log", "/logs/b.log", "/logs/a.log"}));
}

TEST(RecentFiles, HandEditedGapsAndRepeatsShowOnceInOrder)
{
    TestFolder folder;
    // Order comes from the number, not from the position in the file: recent.1 precedes recent.3,
    // the missing recent.2 is skipped, recent.5 repeats a path already listed, and recent.0 lies
    // below the first number.
    folder.write("Skarvel.prefs", "recent.3=/c.log\nrecent.1=/a.log\nrecent.5=/a.log\nrecent.0=/z.log\n");
    Preferences prefs(folder.path("Skarvel.prefs"));
    ASSERT_TRUE(prefs.load().isEmpty());
    RecentFiles recent(prefs);
    EXPECT_EQ(recent.entries(), (Paths{"/a.log", "/c.log"}));
    recent.add("/d.log");
    EXPECT_EQ(recent.entries(), (Paths{"/d.log", "/a.log", "/c.log"}));
    EXPECT_EQ(prefs.value("recent.5"), ""); // renumbered from 1, nothing left behind
}

// How a path is written in the file, and what is read back from it.
struct StoredCase {
    const char* name;
    std::string path;   // what was added
    std::string stored; // its value in the file
};

class StoredForms : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredForms, KeepEveryByteInAUtf8File)
{
    const StoredCase& c = GetParam();
    TestFolder folder;
    {
        Preferences prefs(folder.path("Skarvel.prefs"));
        RecentFiles(prefs).add(c.path);
        prefs.save();
    }
    Preferences prefs(folder.path("Skarvel.prefs"));
    ASSERT_TRUE(prefs.load().isEmpty());
    EXPECT_EQ(prefs.value("recent.1"), c.stored);
    EXPECT_EQ(RecentFiles(prefs).entries(), Paths{c.path});
}

INSTANTIATE_TEST_SUITE_P(
    Paths, StoredForms,
    ::testing::Values(
        StoredCase{"Utf8AsItIs", "/logs/new 50%25 \xc3\xa9.log", "/logs/new 50%25 \xc3\xa9.log"},
        StoredCase{"Latin1AsFileUrl", "/logs/lat\xe9.log", "file:///logs/lat%E9.log"},
        StoredCase{"EveryOtherByteEscapedToo", "/l o/%\xff&=\\#.log", "file:///l%20o/%25%FF%26%3D%5C%23.log"},
        StoredCase{"Utf8ThatLooksLikeAFileUrl", "file:///x.log", "file://file%3A///x.log"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(RecentFiles, HandEditedFileUrlsAreReadAsTheirBytes)
{
    TestFolder folder;
    // Lower-case hex digits are accepted. An escape that is not hex, one cut short, and one that
    // decodes to a line break each drop only their own entry, so recent.5 is still read.
    folder.write("Skarvel.prefs", "recent.1=file:///logs/lat%e9.log\nrecent.2=file:///bad%G1.log\n"
                                  "recent.3=file:///cut%E\nrecent.4=file:///line%0Abreak.log\nrecent.5=/plain.log\n");
    Preferences prefs(folder.path("Skarvel.prefs"));
    ASSERT_TRUE(prefs.load().isEmpty());
    EXPECT_EQ(RecentFiles(prefs).entries(), (Paths{"/logs/lat\xe9.log", "/plain.log"}));
}

} // namespace

namespace {

// The open tabs are kept beside the recent files, paths in the same form.
TEST(OpenTabs, KeptInOrderWithTheCurrentOne)
{
    TestFolder folder;
    const std::string prefsPath = folder.path("Skarvel.prefs");
    struct Case {
        const char* name;
        // The current tab is an index from 0; an index equal to the number of paths means that no
        // kept tab is current. Leaving out a path moves the index down: with a.log's broken name
        // dropped, c.log goes from 2 to 1.
        settings::OpenTabs stored;
        Paths read;
        int current;
    };
    const std::vector<Case> cases{
        {"current in the middle", {{"/l/a.log", "/l/lat\xe9.log", "/l/c.log"}, 1}, {"/l/a.log", "/l/lat\xe9.log", "/l/c.log"}, 1},
        {"current had no log", {{"/l/a.log", "/l/b.log"}, 2}, {"/l/a.log", "/l/b.log"}, 2},
        {"a path with a line break is left out", {{"/l/a\n.log", "/l/b.log", "/l/c.log"}, 2}, {"/l/b.log", "/l/c.log"}, 1},
        {"none kept", {{}, 0}, {}, 0},
    };
    for (const Case& c : cases) {
        {
            Preferences prefs(prefsPath);
            // The cases share one file, so from the second on this brings in the previous case's
            // tabs, which store() has to replace, even with an empty list.
            prefs.load();
            prefs.set("tabs.9", "/l/left over from a longer list.log");
            c.stored.store(prefs);
            prefs.save();
        }
        Preferences again(prefsPath);
        again.load();
        const settings::OpenTabs read = settings::OpenTabs::read(again);
        EXPECT_EQ(read.paths, c.read) << c.name;
        EXPECT_EQ(read.current, c.current) << c.name;
        EXPECT_EQ(again.value("tabs.9"), "") << c.name;
    }
}

// A file edited by hand: the list ends at its first gap, and a current beyond it means none.
TEST(OpenTabs, HandEditedListsReadSafely)
{
    TestFolder folder;
    const std::string path =
        folder.write("Skarvel.prefs", "tabs.1=/l/a.log\ntabs.2=/l/b.log\ntabs.4=/l/d.log\ntabs.current=4\n");
    Preferences prefs(path);
    prefs.load();
    // Unlike the recent files, where a gap is skipped, reading stops at the missing tabs.3, so
    // d.log is left out.
    const settings::OpenTabs read = settings::OpenTabs::read(prefs);
    EXPECT_EQ(read.paths, (Paths{"/l/a.log", "/l/b.log"}));
    EXPECT_EQ(read.current, 2); // tab 4 is not read: none is current, the stored target is shown
}

} // namespace
