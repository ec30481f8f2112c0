/*
 * Runs the display step again and again over a log file that grows, shrinks, is replaced or cannot
 * be read, and checks the lines shown and the read position reached. The state and the list carry
 * over from step to step within a test, so the order of writes and steps is part of what is
 * tested. The last test feeds random bytes in small pieces and compares the list after each piece
 * with a fresh listing of the same file.
 */
#include "TestFiles.h"
#include "follow/DisplayStep.h"
#include "platform/CodePage.h"
#include "platform/PlatformError.h"
#include "ListingText.h"

#include <QStringList>
#include <random>
#include <vector>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::Encoding;

// One display step after another over a file in a temporary folder, as the window runs them.
class DisplayStep : public ::testing::Test {
protected:
    // Passes the same state and list each time, so a step goes on from where the one before it
    // stopped.
    void step(Encoding encoding = Encoding::Ansi) { follow::printFileStrings(path, state, list, encoding); }
    QStringList lines() { return shownLines(list); }

    // Must be declared before path, whose initialiser uses it: members are set up in the order of
    // their declaration.
    TestFolder folder;
    std::string path = folder.path("app.log");
    follow::ReadState state;
    follow::Listing list;
};

TEST_F(DisplayStep, ListsTheFileThenOnlyWhatIsAdded)
{
    folder.write("app.log", "ab\r\ncd\r\n");
    step();
    EXPECT_EQ(lines(), QStringList({"ab", "cd"}));
    // Two lines of four bytes each, line ends included; the next four bytes make it 12.
    EXPECT_EQ(state.ReadPos, 8);
    folder.append("app.log", "ef\r\n");
    step();
    EXPECT_EQ(lines(), QStringList({"ab", "cd", "ef"}));
    EXPECT_EQ(state.ReadPos, 12);
    step(); // no change: nothing moves
    EXPECT_EQ(lines(), QStringList({"ab", "cd", "ef"}));
    EXPECT_EQ(state.ReadPos, 12);
}

TEST_F(DisplayStep, MissingAndEmptyFilesShowNothing)
{
    // No file has been written yet, and the step must take that quietly.
    step();
    EXPECT_EQ(list.lineCount(), 0);
    folder.write("app.log", "");
    step();
    EXPECT_EQ(list.lineCount(), 0);
    EXPECT_EQ(state.ReadPos, 0);
}

TEST_F(DisplayStep, BareLineFeedsEndLines)
{
    folder.write("app.log", "one\ntwo\r\nthree\n");
    step();
    EXPECT_EQ(lines(), QStringList({"one", "two", "three"}));
}

TEST_F(DisplayStep, UnfinishedLineIsShownAndContinuedInPlace)
{
    folder.write("app.log", "done\nhalf");
    step();
    EXPECT_EQ(lines(), QStringList({"done", "half"}));
    // The carriage return may be the first half of a line end whose line feed has not come yet, so
    // it must not show as text.
    folder.append("app.log", " and rest\r");
    step();
    EXPECT_EQ(lines(), QStringList({"done", "half and rest"}));
    // This line feed completes the pair from the last piece. Taken as a line end of its own, it
    // would add an empty line.
    folder.append("app.log", "\nnext\n");
    step();
    EXPECT_EQ(lines(), QStringList({"done", "half and rest", "next"}));
    // 9 + 10 + 6 bytes from the three writes.
    EXPECT_EQ(state.ReadPos, 25);
}

TEST_F(DisplayStep, ZeroByteHidesNothing)
{
    // The length is given because a string made from the literal alone would stop at the zero
    // byte. That byte is shown as the visible symbol U+2400.
    folder.write("app.log", std::string("a\0b\nc\n", 6));
    step();
    EXPECT_EQ(lines(), QStringList({QString::fromUtf16(u"a\u2400b"), "c"}));
    EXPECT_EQ(state.ReadPos, 6);
}

TEST_F(DisplayStep, Utf8BadBytesAreReplacedAndSplitCharactersJoin)
{
    // 0xFF cannot occur in UTF-8 and becomes U+FFFD. The last byte, 0xD1, is only the first half
    // of a two-byte character, and the 0x80 appended later completes it.
    folder.write("app.log", "ok\xFF\n\xD0\xBF\xD1");
    step(Encoding::Utf8);
    // The cut-off character is not shown yet, and nothing else is lost.
    EXPECT_EQ(lines(), QStringList({QString::fromUtf16(u"ok\uFFFD"), QString::fromUtf8("п")}));
    folder.append("app.log", "\x80\n");
    step(Encoding::Utf8);
    EXPECT_EQ(lines(), QStringList({QString::fromUtf16(u"ok\uFFFD"), QString::fromUtf8("пр")}));
}

TEST_F(DisplayStep, EachPartKeepsTheEncodingItWasReadWith)
{
    folder.write("app.log", "\xD0\xBF\n");
    step(Encoding::Utf8);
    folder.append("app.log", "\xE9\n");
    step(Encoding::Ansi);
    // The expected text is asked of the code page itself, so the test does not fix which character
    // this byte stands for.
    const QString ansi = platform::CodePage::ansi().decode("\xE9", 1);
    EXPECT_EQ(lines(), QStringList({QString::fromUtf8("п"), ansi}));
}

TEST_F(DisplayStep, ShorterFileIsListedAgainFromTheStart)
{
    folder.write("app.log", "old line 1\nold line 2\n");
    step();
    folder.write("app.log", "new\n"); // truncated and rewritten in place
    step();
    EXPECT_EQ(lines(), QStringList({"new"}));
    // The file went from 22 bytes to 4, less than had been read, and the position now counts from
    // the new start.
    EXPECT_EQ(state.ReadPos, 4);
}

TEST_F(DisplayStep, ReplacedFileIsListedAgainFromTheStart)
{
    folder.write("app.log", "old\n");
    step();
    // The old file lives on under another name, so the new one cannot be given the same inode
    // number.
    ASSERT_EQ(std::rename(path.c_str(), folder.path("app.log.1").c_str()), 0);
    folder.write("app.log", "rotated 1\nrotated 2\n"); // new file, larger than ReadPos
    step();
    EXPECT_EQ(lines(), QStringList({"rotated 1", "rotated 2"}));
    EXPECT_EQ(state.ReadPos, 20);
}

TEST_F(DisplayStep, ClearShowsOnlyWhatComesAfter)
{
    folder.write("app.log", "a\nb\n");
    step();
    // Empties the list but leaves the read position at 4, so the next steps do not bring the old
    // lines back.
    list.Clear();
    step();
    EXPECT_EQ(list.lineCount(), 0);
    folder.append("app.log", "c\n");
    step();
    EXPECT_EQ(lines(), QStringList({"c"}));
}

TEST_F(DisplayStep, OffsetsPastFourGibibytes)
{
    folder.write("app.log", "head\n");
    step();
    // The file grows to 5 GiB (a hole) and the list has followed it there; then a line comes.
    const std::int64_t at = 5LL * 1024 * 1024 * 1024;
    folder.sparse("app.log", at, 0, "head\n");
    // Puts the position at the end of the hole by hand, so that only the appended line is read. At
    // 5,368,709,120 it no longer fits in 32 bits.
    state.ReadPos = at;
    folder.append("app.log", "line at five gibibytes\n");
    step();
    EXPECT_EQ(lines(), QStringList({"line at five gibibytes"}));
    // The appended line is 22 characters and a line feed.
    EXPECT_EQ(state.ReadPos, at + 23);
    EXPECT_EQ(list.lines().first(), at);
}

TEST_F(DisplayStep, UnreadableFileThrowsAndKeepsReadPos)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not apply to root";
    folder.write("app.log", "a\n");
    step();
    folder.append("app.log", "b\n");
    ::chmod(path.c_str(), 0);
    EXPECT_THROW(step(), platform::PlatformError);
    // The position still stands behind "a", so "b" is read once the permissions are back.
    EXPECT_EQ(state.ReadPos, 2);
    ::chmod(path.c_str(), 0644);
    step();
    EXPECT_EQ(lines(), QStringList({"a", "b"}));
}

TEST_F(DisplayStep, DirectoryAtThePathIsNoFile)
{
    ::mkdir(path.c_str(), 0755);
    step();
    EXPECT_EQ(list.lineCount(), 0);
}

} // namespace

namespace {

// Random log-like bytes: words, multibyte UTF-8, every kind of line end, NULs and bytes that
// are not UTF-8.
std::string randomLogBytes(std::mt19937& random, int pieces)
{
    // The zero byte needs the counted constructor, as a "\0" literal would give an empty string.
    // Chance neighbours make further cases, such as a lone "\r" followed by "\n".
    static const std::vector<std::string> parts = {
        "word", " ", "\xD0\xBF\xD1\x80", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\n", "\r\n", "\r",
        std::string(1, '\0'), "\xFF", "\xC3", "\x80", "\t", "0123456789"};
    std::string bytes;
    for (int i = 0; i < pieces; ++i)
        bytes += parts[random() % parts.size()];
    return bytes;
}

// The yardstick for the test below: a new list and a new state read the whole file in one step.
QStringList listedAtOnce(const std::string& path, Encoding encoding)
{
    follow::Listing list;
    follow::ReadState state;
    follow::printFileStrings(path, state, list, encoding);
    return shownLines(list);
}

} // namespace

TEST_F(DisplayStep, AppendsInAnyPiecesShowWhatOneListingShows)
{
    // A fixed seed, and the remainder in place of a library distribution, give the same bytes on
    // each run, so a failing round can be repeated.
    std::mt19937 random(2026);
    for (const Encoding encoding : {Encoding::Ansi, Encoding::Utf8}) {
        for (int round = 0; round < 60; ++round) {
            const std::string bytes = randomLogBytes(random, 1 + static_cast<int>(random() % 400));
            // File, list and state are reset together, since any one left over would carry the
            // last round into this one.
            folder.write("app.log", "");
            list.Clear();
            state = {};
            std::size_t at = 0;
            while (at < bytes.size()) {
                // Pieces of 1 to 40 bytes can end inside a multibyte character or between "\r" and
                // "\n", which are the cuts that matter.
                const std::size_t piece = std::min<std::size_t>(bytes.size() - at, 1 + random() % 40);
                folder.append("app.log", bytes.substr(at, piece));
                at += piece;
                step(encoding);
                // Compared after each piece, not just at the end, so the message tells at which
                // byte the two first differ. ASSERT stops there, because later pieces would mostly
                // repeat the same failure.
                ASSERT_EQ(lines(), listedAtOnce(path, encoding))
                    << "round " << round << ", after " << at << " of " << bytes.size() << " bytes";
            }
            ASSERT_EQ(state.ReadPos, static_cast<std::int64_t>(bytes.size()));
        }
    }
}
