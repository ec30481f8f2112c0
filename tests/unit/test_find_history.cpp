// The find history in the preferences file: its one-line form, and what a hand-edited file gives.
#include "TestFiles.h"
#include "tools/FindHistory.h"

#include <gtest/gtest.h>

using search::Pattern;
using tools::FindHistory;

TEST(FindHistory, PatternsComeBackAsTheyWere)
{
    // The text holds what the one-line form could trip over: semicolons, backslashes, a lone "-"
    // and outer spaces.
    const Pattern table[] = {
        {"ERROR", false, false}, {"a;b;c", true, false}, {"^\\d+ ms$", true, true},
        {"ключ \\n ☃", false, true}, {"-", false, false}, {" lead and trail ", false, false},
    };
    for (const Pattern& p : table) {
        const QString text = FindHistory::encode(p);
        const std::optional<Pattern> back = FindHistory::decode(text);
        ASSERT_TRUE(back) << text.toStdString();
        EXPECT_EQ(*back, p) << text.toStdString();
    }
    // "c" stands for the first flag and "r" for the second, with "-" for neither; the text follows
    // the first semicolon. Repeated or unknown letters and an empty text are refused.
    EXPECT_EQ(FindHistory::encode(table[2]), QString("cr;^\\d+ ms$"));
    for (const char* damaged : {"", "-", "-;", ";x", "x;p", "cc;p", "rr;p", "crc;p", "c-;p"})
        EXPECT_FALSE(FindHistory::decode(QString(damaged))) << damaged;
}

TEST(FindHistory, AHandEditedFileGivesEachPatternOnceInOrder)
{
    TestFolder folder;
    // Entry 2 is damaged and skipped, entry 3 repeats the text of entry 1 with another flag and is
    // dropped, and the gap at 4 does not end the reading. Entry 21 is not read, yet it stays in
    // the file.
    folder.write("Skarvel.prefs", "find.history.1=-;one\nfind.history.2=bad\nfind.history.3=c;one\n"
                                  "find.history.5=r;t.o\nfind.history.21=-;beyond\n");
    settings::Preferences prefs(folder.path("Skarvel.prefs"));
    prefs.load();
    int saves = 0;
    // The callback only counts; the file itself is written by the save further down.
    FindHistory history(prefs, [&] { ++saves; });
    EXPECT_EQ(history.entries(), (std::vector<Pattern>{{"one", false, false}, {"t.o", false, true}}));
    history.add({"t.o", false, true}); // already first but one: moves up, the file is tidied
    EXPECT_EQ(saves, 1);
    history.add({"t.o", false, true}); // nothing changes: nothing written
    EXPECT_EQ(saves, 1);
    // An empty pattern is not worth keeping and causes no save.
    history.add({"", false, false});
    EXPECT_EQ(saves, 1);
    prefs.save();
    EXPECT_EQ(TestFolder::read(folder.path("Skarvel.prefs")),
              "# Skarvel preferences\nfind.history.1=r;t.o\nfind.history.2=-;one\nfind.history.21=-;beyond\n");
}
