#include "settings/Preferences.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "TestFiles.h"

namespace {

using settings::Preferences;

TEST(Preferences, WrittenValuesAndUnknownKeysReadBackTheSame)
{
    TestFolder folder;
    folder.write("Skarvel.prefs", "# from a newer version\nrecent.0=/var/log/syslog\nfind.regex=true\n");
    Preferences prefs(folder.path("Skarvel.prefs"));
    ASSERT_TRUE(prefs.load().isEmpty());
    EXPECT_TRUE(prefs.flag("find.regex", false));
    EXPECT_FALSE(prefs.flag("find.matchCase", false));
    prefs.setFlag("find.matchCase", true);
    prefs.set("odd", "back\\slash, line\nfeed and \r = signs, привет");
    prefs.save();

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
    EXPECT_TRUE(prefs.flag("find.regex", true));
}

struct Damage {
    const char* name;
    std::string bytes;
};

class DamagedPreferences : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedPreferences, GiveTheDefaultsAndOneMessage)
{
    TestFolder folder;
    folder.write("Skarvel.prefs", GetParam().bytes);
    Preferences prefs(folder.path("Skarvel.prefs"));
    const QString message = prefs.load();
    EXPECT_TRUE(message.contains("Skarvel.prefs")) << message.toStdString();
    EXPECT_TRUE(message.contains("default")) << message.toStdString();
    EXPECT_FALSE(prefs.flag("find.regex", false));
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedPreferences,
                         ::testing::Values(Damage{"binary", "find.regex=true\n\x89PNG\r\n\x1A\n"},
                                           Damage{"nul", std::string("find.regex=true\n\0\n", 18)},
                                           Damage{"noEquals", "find.regex=true\njust words\n"},
                                           Damage{"badKey", "find.regex=true\nfind regex=true\n"},
                                           Damage{"badEscape", "find.regex=true\nx=a\\tb\n"},
                                           Damage{"tooLarge", "find.regex=true\n" + std::string(2 << 20, '#')}),
                         [](const auto& row) { return std::string(row.param.name); });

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
