/*
 * Tests the search for line boundaries that reads a file backwards, block by block: where the last
 * lines start and where the last whole line ends. Small tables and an in-memory file pin down
 * exact offsets, and a test on random files compares the backward result with lines indexed front
 * to back. Offsets count bytes, for UTF-16 too. An empty optional means that no answer could be
 * given, because the reach was too short or the file shrank.
 */
#include "lines/BackwardLines.h"
#include "lines/FileLines.h"
#include "platform/FileAccess.h"

#include "TestFiles.h"

#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>

namespace {

// A file in memory; after `shrinkAfter` reads it reads as shorter by half (a log truncated
// while it is read backwards).
class MemoryFile : public platform::ReadOnlyFile {
public:
    // The base gets a descriptor of -1, so the size and the bytes have to come from the overrides
    // below. With the default shrinkAfter of -1 the file keeps its size.
    explicit MemoryFile(std::string bytes, int shrinkAfter = -1)
        : ReadOnlyFile("memory.log", -1), bytes_(std::move(bytes)), shrinkAfter_(shrinkAfter)
    {
    }
    platform::FileStatus status() const override
    {
        platform::FileStatus s;
        s.size = static_cast<std::int64_t>(bytes_.size());
        return s;
    }
    std::size_t readAt(std::int64_t offset, void* buffer, std::size_t n) const override
    {
        // Once shrinkAfter_ reads have gone through, each further read halves the file again: with
        // 1, the first read sees all the bytes, the second a half, the third a quarter.
        if (shrinkAfter_ >= 0 && reads_++ >= shrinkAfter_)
            bytes_.resize(bytes_.size() / 2);
        // Must come before the subtraction below, which is unsigned and would wrap to a huge count
        // for an offset past the end.
        if (offset >= static_cast<std::int64_t>(bytes_.size()))
            return 0;
        const std::size_t got = std::min(n, bytes_.size() - static_cast<std::size_t>(offset));
        bytes_.copy(static_cast<char*>(buffer), got, static_cast<std::size_t>(offset));
        return got;
    }

private:
    // mutable because readAt is const in the interface, yet shrinks the file and counts its reads
    // here.
    mutable std::string bytes_;
    int shrinkAfter_;
    mutable int reads_ = 0;
};

// Puts a zero byte after each character, which is UTF-16 little endian for ASCII: "ab\n" becomes
// six bytes.
std::string utf16(const std::string& ascii)
{
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

struct Case {
    const char* name;
    std::string bytes;
    std::int64_t lines;
    // How far back from the end the search may look.
    std::int64_t maxBytes;
    // Bytes per read; small values make one search take several reads.
    std::size_t block;
    std::optional<std::int64_t> start;
    platform::Encoding encoding = platform::Encoding::Ansi;
};

class BackwardLinesCases : public ::testing::TestWithParam<Case> {};

TEST_P(BackwardLinesCases, FindsTheStartOfTheLastLines)
{
    const Case& c = GetParam();
    const MemoryFile file(c.bytes);
    const auto size = static_cast<std::int64_t>(c.bytes.size());
    EXPECT_EQ(lines::BackwardLines::startOfLast(file, lines::LineEnds(c.encoding), 0, size, c.lines, c.maxBytes,
                                                c.block),
              c.start);
}

// Longer than the 16-byte blocks and the 100-byte reach of the rows that use it.
const std::string longLine = std::string(200, 'x');

// A final line end closes the last line and opens no empty one, while an open last line counts:
// the last line of "a\nb\nc" starts at 4. When the reach holds fewer lines than asked, the
// earliest start within it is the answer: in line_longer_than_looked_at the file has 205 bytes,
// 100 are looked at, and the only start there is 203. In utf16_byte_0a_inside_a_unit the byte 0x0A
// at offset 2 belongs to the unit 0x010A; the real line end is at 6, so the last line starts at 8.
INSTANTIATE_TEST_SUITE_P(
    Table, BackwardLinesCases,
    ::testing::Values(
        Case{"lf", "a\nb\nc\n", 2, 1000, 4, 2}, Case{"crlf", "a\r\nb\r\nc\r\n", 2, 1000, 4, 3},
        Case{"open_last_line", "a\nb\nc", 1, 1000, 4, 4}, Case{"open_last_line_two", "a\nb\nc", 2, 1000, 2, 2},
        Case{"fewer_lines_than_asked", "a\nb\n", 10, 1000, 3, 0}, Case{"one_line", "only one\n", 3, 1000, 4, 0},
        Case{"one_line_no_end", "only", 1, 1000, 4, 0}, Case{"empty_file", "", 5, 1000, 4, 0},
        Case{"empty_lines", "\n\n\n", 2, 1000, 1, 1},
        Case{"line_longer_than_a_block", "a\n" + longLine + "\nb\n", 2, 1000, 16, 2},
        Case{"line_longer_than_looked_at", "a\n" + longLine + "\nb\n", 3, 100, 16, 203},
        Case{"no_line_start_within_reach", "a\n" + longLine, 2, 100, 16, std::nullopt},
        Case{"utf16_le", utf16("ab\ncd\nef\n"), 2, 1000, 6, 6, platform::Encoding::Utf16Le},
        Case{"utf16_byte_0a_inside_a_unit", std::string("a\0\n\x01" "b\0\n\0c\0", 10), 1, 1000, 4, 8,
             platform::Encoding::Utf16Le},
        Case{"utf16_be_crlf", std::string("\0a\0\r\0\n\0b\0\r\0\n", 12), 1, 1000, 4, 6,
             platform::Encoding::Utf16Be}),
    [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

TEST(BackwardLines, AFileShrinkingWhileItIsReadGivesNothing)
{
    std::string bytes;
    for (int i = 0; i < 100; ++i)
        bytes += "line " + std::to_string(i) + "\n";
    // The first read sees all 790 bytes, the second finds 395. Ninety lines need many 64-byte
    // blocks, so the next block back lies past the new end and the search has to give up.
    const MemoryFile file(bytes, 1);
    EXPECT_EQ(lines::BackwardLines::startOfLast(file, lines::LineEnds(), 0, static_cast<std::int64_t>(bytes.size()),
                                                90, 10000, 64),
              std::nullopt);
}

TEST(BackwardLines, EndOfLastWholeLine)
{
    const lines::LineEnds ends;
    // The line ends are at bytes 2 and 5, so whole lines end at 3 and 6 and "ef" stays open. A
    // range up to 5 leaves out the second line end, which gives 3; a range up to 2 holds none.
    const MemoryFile file("ab\ncd\nef");
    EXPECT_EQ(lines::BackwardLines::endOfLastWhole(file, ends, 0, 8, 100, 2), 6);
    EXPECT_EQ(lines::BackwardLines::endOfLastWhole(file, ends, 0, 6, 100, 2), 6);
    EXPECT_EQ(lines::BackwardLines::endOfLastWhole(file, ends, 0, 5, 100, 2), 3);
    EXPECT_EQ(lines::BackwardLines::endOfLastWhole(file, ends, 0, 2, 100, 2), std::nullopt);
    EXPECT_EQ(lines::BackwardLines::endOfLastWhole(file, ends, 0, 8, 1, 2), std::nullopt); // beyond reach
}

// Random log-like bytes: lines of random length, LF or CR LF, some empty, maybe an open last line.
std::string logLike(std::mt19937& random)
{
    std::string bytes;
    const int count = std::uniform_int_distribution<int>(0, 400)(random);
    for (int i = 0; i < count; ++i) {
        // One line in six may be up to 3000 bytes long, the others up to 120; a length of 0 gives
        // an empty line.
        const int length = std::uniform_int_distribution<int>(0, 5)(random) == 0
                               ? std::uniform_int_distribution<int>(0, 3000)(random)
                               : std::uniform_int_distribution<int>(0, 120)(random);
        // Printable characters only, so no CR or LF gets in besides the line ends added below.
        for (int j = 0; j < length; ++j)
            bytes += static_cast<char>(std::uniform_int_distribution<int>(' ', '~')(random));
        bytes += std::uniform_int_distribution<int>(0, 3)(random) == 0 ? "\r\n" : "\n";
    }
    if (std::uniform_int_distribution<int>(0, 1)(random))
        bytes += "open last line";
    return bytes;
}

// The part found backwards from the end and the part indexed front to back meet: the lines of
// the end listed alone are the whole listing's last lines, and the whole listing, built in
// two steps as the worker and the window build it, equals one listing front to back.
TEST(BackwardLines, PartsMeetAsOneFrontToBackListing)
{
    // A fixed seed draws the same files again with the same standard library, so the round named
    // in a failure can be repeated.
    std::mt19937 random(20261217);
    TestFolder folder;
    for (int round = 0; round < 60; ++round) {
        const std::string bytes = logLike(random);
        const std::string path = folder.write("meet.log", bytes);
        const platform::ReadOnlyFile file(path);
        const auto size = static_cast<std::int64_t>(bytes.size());
        // Sizes from one byte up let a CR LF pair fall into two different reads.
        const auto block = std::uniform_int_distribution<std::size_t>(1, 5000)(random);
        const std::int64_t wanted = std::uniform_int_distribution<std::int64_t>(1, 50)(random);
        // A reach of size + 1 covers the whole file, so a start must be found even when the file
        // is empty.
        const std::optional<std::int64_t> start =
            lines::BackwardLines::startOfLast(file, lines::LineEnds(), 0, size, wanted, size + 1, block);
        ASSERT_TRUE(start) << "round " << round;

        lines::FileLines whole;
        std::int64_t at = 0;
        whole.append(file, 0, size, platform::Encoding::Ansi, at);

        // The split may fall inside a line or between CR and LF, so the second append has to carry
        // on the line the first one left unfinished.
        const std::int64_t split = std::uniform_int_distribution<std::int64_t>(0, size)(random);
        lines::FileLines twoSteps;
        twoSteps.append(file, 0, split, platform::Encoding::Ansi, at);
        twoSteps.append(file, split, size, platform::Encoding::Ansi, at);

        lines::FileLines end;
        end.append(file, *start, size, platform::Encoding::Ansi, at);

        ASSERT_EQ(twoSteps.lineCount(), whole.lineCount());
        for (std::int64_t i = 0; i < whole.lineCount(); ++i)
            ASSERT_EQ(twoSteps.lineText(i, 1 << 20).text, whole.lineText(i, 1 << 20).text) << "round " << round;

        // This has a value only if the start found backwards also starts a line in the forward
        // index.
        const std::optional<std::int64_t> before = whole.linesBefore(*start);
        ASSERT_TRUE(before) << "round " << round;
        EXPECT_EQ(end.lineCount(), std::min(wanted, whole.lineCount()));
        // Lines before the start and lines from it on add up to the whole, so none is lost or
        // listed twice.
        EXPECT_EQ(*before + end.lineCount(), whole.lineCount());
        for (std::int64_t i = 0; i < end.lineCount(); ++i)
            ASSERT_EQ(end.lineText(i, 1 << 20).text, whole.lineText(*before + i, 1 << 20).text) << "round " << round;
        EXPECT_TRUE(whole.sameBytes(end, *start, size));
    }
}

TEST(BackwardLines, LinesBeforeAnOffsetThatStartsNoLineIsNone)
{
    TestFolder folder;
    const platform::ReadOnlyFile file(folder.write("a.log", "ab\ncd\n"));
    lines::FileLines list;
    std::int64_t at = 0;
    list.append(file, 0, 6, platform::Encoding::Ansi, at);
    // Lines start at 0 and 3. The end of the file, 6, follows a line end and counts as a start
    // with two lines before it; 4 lies inside "cd".
    EXPECT_EQ(list.linesBefore(0), 0);
    EXPECT_EQ(list.linesBefore(3), 1);
    EXPECT_EQ(list.linesBefore(6), 2);
    EXPECT_EQ(list.linesBefore(4), std::nullopt);
}

} // namespace
