/*
 * Checks how a LineIndex splits bytes into lines and finds them again. A test appends bytes in one
 * or more pieces, then asks for the span of a line, for which the index may read from a
 * ByteSource. MemorySource serves those reads from the test's own string and counts them, so a
 * test can also bound how much a lookup reads. Spans are offsets into the whole file and leave out
 * the line end.
 */
#include "lines/LineIndex.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "ReferenceLines.h"

namespace {

// The file's bytes in memory; counts how much the index reads.
class MemorySource : public lines::ByteSource {
public:
    // Keeps a reference only: the string must outlive the source.
    explicit MemorySource(const std::string& bytes) : bytes_(bytes) {}
    std::size_t read(std::int64_t offset, char* buffer, std::size_t n) override
    {
        if (offset >= static_cast<std::int64_t>(bytes_.size()))
            return 0;
        // A read across the end is cut short: at offset 8 of 10 bytes, a request for 5 gets 2.
        // From the end on, the answer is 0.
        const std::size_t got = std::min(n, bytes_.size() - static_cast<std::size_t>(offset));
        bytes_.copy(buffer, got, static_cast<std::size_t>(offset));
        bytesRead += got;
        return got;
    }
    // Open to the tests, which set it to 0 to measure a single lookup.
    std::size_t bytesRead = 0;

private:
    const std::string& bytes_;
};

std::vector<std::string> indexedLines(const lines::LineIndex& index, const std::string& bytes)
{
    MemorySource source(bytes);
    std::vector<std::string> lines;
    for (std::int64_t i = 0; i < index.lineCount(); ++i) {
        // value() throws when the index has no span to give, so a failed lookup fails the test
        // instead of passing as an empty line.
        const lines::LineSpan s = index.line(i, source).value();
        lines.push_back(bytes.substr(static_cast<std::size_t>(s.start), static_cast<std::size_t>(s.stop - s.start)));
    }
    return lines;
}

struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

class LineIndexCases : public ::testing::TestWithParam<Case> {};

TEST_P(LineIndexCases, SplitsAtLineEnds)
{
    lines::LineIndex index;
    index.append(GetParam().bytes.data(), GetParam().bytes.size());
    EXPECT_EQ(indexedLines(index, GetParam().bytes), GetParam().lines);
}

// A CR belongs to the line end only before an LF or as the last byte so far; elsewhere it is text.
// The "nul" row gives its lengths because a plain literal would stop at the zero byte.
INSTANTIATE_TEST_SUITE_P(
    Table, LineIndexCases,
    ::testing::Values(Case{"empty", "", {}}, Case{"lf", "a\nb\n", {"a", "b"}}, Case{"crlf", "a\r\nb\r\n", {"a", "b"}},
                      Case{"open_last", "a\nbc", {"a", "bc"}}, Case{"empty_lines", "\n\n", {"", ""}},
                      Case{"lone_cr", "a\rb\n", {"a\rb"}}, Case{"cr_at_open_end", "a\nb\r", {"a", "b"}},
                      Case{"nul", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
                      Case{"mixed", "x\r\ny\nz\r\n", {"x", "y", "z"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LineIndex, AnySplitOfAppendsGivesTheSameLines)
{
    std::mt19937 random(7);
    // An array without a terminator, so sizeof is the number of choices, 8. Line ends are frequent
    // enough that pieces often part a CR from its LF.
    const char alphabet[] = {'a', 'b', '\n', '\r', '\0', '\xD0', '\xBF', ' '};
    for (int round = 0; round < 200; ++round) {
        std::string bytes;
        const int length = static_cast<int>(random() % 3000);
        for (int i = 0; i < length; ++i)
            bytes += alphabet[random() % sizeof alphabet];
        lines::LineIndex index;
        std::size_t at = 0;
        while (at < bytes.size()) {
            // May be 0, so empty appends are covered too.
            const std::size_t piece = std::min<std::size_t>(bytes.size() - at, random() % 200);
            index.append(bytes.data() + at, piece);
            at += piece;
        }
        ASSERT_EQ(indexedLines(index, bytes), referenceLines(bytes)) << "round " << round;
    }
}

TEST(LineIndex, ListsAStretchThatStartsInsideTheFile)
{
    const std::string bytes = "old\nnew1\nnew2";
    // The index starts at offset 4, just past "old\n". Its spans still count from the start of the
    // file, which is why indexedLines can cut them from all the bytes.
    lines::LineIndex index(4);
    index.append(bytes.data() + 4, bytes.size() - 4);
    EXPECT_EQ(indexedLines(index, bytes), (std::vector<std::string>{"new1", "new2"}));
}

TEST(LineIndex, ManyLinesStayCompactAndAreFoundWithLittleReading)
{
    std::string bytes;
    for (int i = 0; i < 200000; ++i)
        bytes += "line " + std::to_string(i) + "\r\n";
    lines::LineIndex index;
    index.append(bytes.data(), bytes.size());
    ASSERT_EQ(index.lineCount(), 200000);
    // Well under two bytes a line.
    EXPECT_LT(index.memoryBytes(), 200000u * 2);

    MemorySource source(bytes);
    for (std::int64_t n : {0, 1, 127, 128, 129, 99999, 199999}) {
        // Reset for each line, so the limit below holds for every lookup by itself.
        source.bytesRead = 0;
        const lines::LineSpan s = index.line(n, source).value();
        EXPECT_EQ(bytes.substr(static_cast<std::size_t>(s.start), static_cast<std::size_t>(s.stop - s.start)),
                  "line " + std::to_string(n));
        EXPECT_LT(source.bytesRead, 64u * 1024) << n;
    }
}

TEST(LineIndex, EndOfAHugeLineIsKnownWithoutReadingIt)
{
    // The middle line has 3 MiB, far more than the 64 KiB allowed for both lookups together;
    // neither its end nor the start of the next line can be found by scanning it.
    const std::string bytes = "first\n" + std::string(3 * 1024 * 1024, 'x') + "\nafter\n";
    lines::LineIndex index;
    index.append(bytes.data(), bytes.size());
    ASSERT_EQ(index.lineCount(), 3);
    MemorySource source(bytes);
    const lines::LineSpan huge = index.line(1, source).value();
    EXPECT_EQ(huge.stop - huge.start, 3 * 1024 * 1024);
    const lines::LineSpan after = index.line(2, source).value();
    EXPECT_EQ(bytes.substr(static_cast<std::size_t>(after.start), 5), "after");
    EXPECT_LT(source.bytesRead, 64u * 1024);
}

TEST(LineIndex, OpenLastLineGrowsInPlace)
{
    std::string bytes = "done\npart";
    lines::LineIndex index;
    index.append(bytes.data(), bytes.size());
    EXPECT_EQ(index.lineCount(), 2);
    EXPECT_TRUE(index.lastLineOpen());
    bytes += "ial\r\n";
    // The first append ended after 9 bytes, so this one passes just the 5 new ones. "part" and
    // "ial" join into one line, and the count stays at 2.
    index.append(bytes.data() + 9, 5);
    EXPECT_EQ(indexedLines(index, bytes), (std::vector<std::string>{"done", "partial"}));
    EXPECT_FALSE(index.lastLineOpen());
}

} // namespace
