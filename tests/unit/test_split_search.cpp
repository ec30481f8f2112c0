#include "lines/FileLines.h"
#include "platform/FileAccess.h"
#include "platform/Utf16.h"
#include "search/FileSearch.h"
#include "search/LineSet.h"
#include "search/Narrowing.h"
#include "search/SplitSearch.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace {

using platform::Encoding;
using search::Pattern;

// Random log-like lines, LF or CR LF, some escapes and 8-bit bytes, now and then a line longer
// than a block or than half the log.
std::string randomLog(std::mt19937& random, bool crlf)
{
    static const std::vector<std::string> words = {"request", "REQUEST", "Request ", "handled in ", "77", "7", " ms",
                                                   " ", "worker-", "é", "\xE9", "привет", "\x1b[31m", "\x1b[0m", "x"};
    std::string bytes;
    const int lines = 200 + static_cast<int>(random() % 3000);
    for (int i = 0; i < lines; ++i) {
        if (random() % 500 == 0)
            bytes += std::string(1000 + random() % 70000, 'y');
        for (int n = static_cast<int>(random() % 8); n > 0; --n)
            bytes += words[random() % words.size()];
        bytes += crlf ? "\r\n" : "\n";
    }
    if (random() % 3 == 0)
        bytes += "request 77 open"; // the open last line
    return bytes;
}

// A log listed whole, in one encoding; with gone, then rewritten in part with other bytes so
// that the list finds blocks of it gone.
struct Listing {
    TestFolder folder;
    lines::FileLines lines;

    Listing(const std::string& bytes, Encoding encoding, bool gone, std::size_t goneAt)
    {
        const std::string path = folder.write("app.log", bytes);
        if (gone)
            lines.setKeptBytes(0);
        const platform::ReadOnlyFile file(path);
        std::int64_t reached = 0;
        lines.append(file, 0, file.size(), encoding, reached);
        if (gone) {
            FILE* f = std::fopen(path.c_str(), "r+b"); // the same file, other bytes in a part of it
            EXPECT_TRUE(f);
            if (!f)
                return;
            std::fseek(f, static_cast<long>(goneAt), SEEK_SET);
            const std::string other(std::min<std::size_t>(bytes.size() - goneAt, 100000), '#');
            std::fwrite(other.data(), 1, other.size(), f);
            std::fclose(f);
        }
    }
};

// What a search reports: the matching lines per range, the blocks it found gone, whether it
// searched to the end.
struct Found {
    std::map<int, std::vector<std::int64_t>> lines;
    std::uint64_t goneFound = 0;
    bool complete = false;
};

// Runs search, checking that each report holds only lines up to the line it says it reached,
// past the lines of the reports before it.
template <class Search>
Found run(Search& search)
{
    Found found;
    std::map<int, std::int64_t> reached;
    std::atomic<bool> cancel{false};
    const search::FileSearch::Outcome outcome = search.run(cancel, [&](search::FileSearch::Progress&& p) {
        std::vector<std::int64_t>& lines = found.lines[p.range];
        std::int64_t& upTo = reached[p.range];
        for (std::int64_t line : p.lines) {
            EXPECT_TRUE(lines.empty() || line > lines.back()) << "line " << line << " out of order";
            EXPECT_GE(line, upTo) << "line " << line << " before a line already reached";
            EXPECT_LE(line, p.reachedLine); // equal for the open last line, which has no LF
            lines.push_back(line);
        }
        EXPECT_GE(p.reachedLine, upTo);
        upTo = p.reachedLine;
        EXPECT_GE(p.goneFound, found.goneFound);
        found.goneFound = p.goneFound;
    });
    EXPECT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
    found.complete = outcome.complete;
    return found;
}

// The ranges a find searches: from line `from` to the end, then from the first line to it.
std::vector<search::SearchRange> findRanges(const lines::FileLines& lines, std::int64_t from)
{
    const std::int64_t start = from < lines.lineCount() ? lines.index().checkpointOf(from).offset : lines.end();
    const std::int64_t line = from < lines.lineCount() ? lines.index().checkpointOf(from).line : lines.lineCount();
    std::vector<search::SearchRange> ranges{{start, line, lines.end()}};
    if (line > 0)
        ranges.push_back({lines.first(), 0, start});
    return ranges;
}

const std::vector<Pattern> kPatterns = {
    {"request 77", true, false}, {"request", false, false}, {"é", false, false},   {"привет", true, false},
    {"y", true, false},          {"REQUEST 7", true, false}, {"in 7+ ms", true, true}, {"^x$", false, true},
    {"31m", true, false},        {"\\d\\d", true, true},     {"#", true, false}};

// Searching the two halves of the ranges on two threads reports what one search reports, in the
// same order, for every kind of pattern and listing.
TEST(SplitSearchProperty, FindsWhatOneSearchFinds)
{
    std::mt19937 random(20261217);
    int cut = 0;
    int goneFound = 0;
    const int rounds = 40;
    for (int round = 0; round < rounds; ++round) {
        const bool crlf = random() % 2;
        const std::string text = randomLog(random, crlf);
        const Encoding encoding = std::vector<Encoding>{Encoding::Utf8, Encoding::Ansi, Encoding::Utf16Le,
                                                        Encoding::Utf16Be}[random() % 4];
        const std::string bytes = platform::isUtf16(encoding)
                                      ? platform::encodeUtf16(QString::fromUtf8(text), encoding == Encoding::Utf16Be)
                                      : text;
        const bool gone = random() % 3 == 0;
        const std::size_t goneAt = random() % bytes.size();
        const std::size_t block = std::vector<std::size_t>{7, 64, 333, 4096, 65536}[random() % 5];
        // Each search runs on a listing of its own, so that each finds the same blocks gone.
        Listing one(bytes, encoding, gone, goneAt);
        Listing two(bytes, encoding, gone, goneAt);
        const std::int64_t from = random() % 2 ? 0 : static_cast<std::int64_t>(random() % one.lines.lineCount());
        for (const Pattern& pattern : kPatterns) {
            SCOPED_TRACE("round " + std::to_string(round) + ", pattern " + pattern.text.toStdString() + ", block " +
                         std::to_string(block) + (gone ? ", gone" : ""));
            search::FileSearch single(pattern, one.lines.snapshot(), findRanges(one.lines, from), block);
            search::SplitSearch split(pattern, two.lines.snapshot(), findRanges(two.lines, from), block);
            if (&pattern == &kPatterns.front() && !split.second().ranges.empty())
                ++cut;
            const Found expected = run(single);
            const Found got = run(split);
            ASSERT_TRUE(expected.complete);
            if (&pattern == &kPatterns.front() && expected.goneFound > 0)
                ++goneFound;
            ASSERT_EQ(got.lines, expected.lines);
            ASSERT_EQ(got.complete, expected.complete);
        }
    }
    EXPECT_GT(cut, rounds / 2); // most logs are big enough to be cut
    EXPECT_GT(goneFound, 0);     // and some of them had blocks gone
}

// The cut is at a line start of known number: a line that spans the middle, or one longer than
// a half, belongs to one part only, and the parts join up with the ranges given.
TEST(SplitSearch, CutsAtALineStartPastTheMiddle)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool cut;
    };
    const std::string shortLines = [] {
        std::string s;
        for (int i = 0; i < 2000; ++i)
            s += "line " + std::to_string(i) + "\n";
        return s;
    }();
    const std::vector<Case> cases = {
        {"ShortLines", shortLines, true},
        {"ALineAcrossTheMiddle", shortLines + std::string(40000, 'm') + "\n" + shortLines, true},
        {"ALineLongerThanAHalf", "head\n" + std::string(200000, 'l') + "\ntail\n", true}, // cut after it
        {"OneLine", std::string(100000, 'o'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Listing listing(c.bytes, Encoding::Utf8, false, 0);
        const std::vector<search::SearchRange> ranges{{0, 0, listing.lines.end()}};
        search::SplitSearch split({"l", true, false}, listing.lines.snapshot(), ranges, 64);
        EXPECT_EQ(!split.second().ranges.empty(), c.cut);
        if (split.second().ranges.empty())
            continue;
        const search::SearchRange& a = split.first().ranges.back();
        const search::SearchRange& b = split.second().ranges.front();
        EXPECT_EQ(a.to, b.from);
        EXPECT_EQ(a.toLine, b.line);
        EXPECT_EQ(b.to, listing.lines.end());
        EXPECT_EQ(c.bytes[static_cast<std::size_t>(b.from) - 1], '\n'); // b starts a line
        EXPECT_EQ(listing.lines.span(b.line).value().start, b.from);
        EXPECT_GE(b.from, listing.lines.end() / 2);
    }
    // Where the middle falls on where one range starts, the ranges are cut there.
    Listing listing(shortLines + shortLines, Encoding::Utf8, false, 0);
    const std::int64_t middle = static_cast<std::int64_t>(shortLines.size());
    const std::vector<search::SearchRange> ranges{{middle, 2000, listing.lines.end()}, {0, 0, middle}};
    search::SplitSearch split({"l", true, false}, listing.lines.snapshot(), ranges, 64);
    ASSERT_EQ(split.first().ranges.size(), 1u);
    ASSERT_EQ(split.second().ranges.size(), 1u);
    EXPECT_EQ(split.first().ranges[0].from, middle);
    EXPECT_EQ(split.second().ranges[0].to, middle);
    EXPECT_EQ(split.second().from[0], 1);
}

TEST(Narrowing, OnlyAGrownLiteralWithTheSameOptionsNarrows)
{
    struct Case {
        Pattern from;
        Pattern to;
        bool narrows;
    };
    const std::vector<Case> cases = {
        {{"request 7", true, false}, {"request 77", true, false}, true},
        {{"quest", false, false}, {"request 7", false, false}, true},
        {{"request 77", true, false}, {"request 7", true, false}, false}, // shrunk
        {{"request", true, false}, {"request", true, false}, true},
        {{"request", false, false}, {"request 7", true, false}, false},   // other options
        {{"request", true, false}, {"request 7", true, true}, false},     // an expression
        {{"req.", true, true}, {"req.x", true, true}, false},
        {{"", true, false}, {"r", true, false}, false},
        {{"abc", true, false}, {"abd", true, false}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(search::narrows(c.from, c.to), c.narrows) << c.from.text.toStdString() << " -> " << c.to.text.toStdString();
}

// Searching only the stretches around the lines a pattern matched finds, for a pattern that
// narrows it, what searching the whole log finds: also when the stretches are taken in two
// groups (from a line to the end, then from the first line to it), as find takes them.
TEST(NarrowingProperty, FindsWhatAFreshSearchOfTheLongerPatternFinds)
{
    const std::vector<std::pair<Pattern, Pattern>> pairs = {
        {{"request", true, false}, {"request 77", true, false}}, {{"7", true, false}, {"77 ms", true, false}},
        {{"Request", false, false}, {"Request 7", false, false}}, {{"é", false, false}, {"éx", false, false}},
        {{"y", true, false}, {"yyyyyyyy", true, false}},          {{"x", true, false}, {"x\u241b", true, false}}};
    std::mt19937 random(20261218);
    for (int round = 0; round < 30; ++round) {
        const std::string bytes = randomLog(random, random() % 2);
        Listing listing(bytes, random() % 2 ? Encoding::Utf8 : Encoding::Ansi, false, 0);
        lines::FileLines& lines = listing.lines;
        const std::size_t block = std::vector<std::size_t>{7, 333, 65536}[random() % 3];
        const std::int64_t split = static_cast<std::int64_t>(random() % (lines.lineCount() + 1));
        const lines::LineIndex::LineStart top{0, lines.first()};
        const lines::LineIndex::LineStart middle{split, split < lines.lineCount() ? lines.span(split).value().start : lines.end()};
        const lines::LineIndex::LineStart end{lines.lineCount(), lines.end()};
        for (const auto& [from, to] : pairs) {
            SCOPED_TRACE("round " + std::to_string(round) + ", " + from.text.toStdString() + " -> " + to.text.toStdString());
            ASSERT_TRUE(search::narrows(from, to));
            const std::vector<search::SearchRange> all{{lines.first(), 0, lines.end()}};
            search::FileSearch wide(from, lines.snapshot(), all, block);
            search::FileSearch fresh(to, lines.snapshot(), all, block);
            const std::vector<std::int64_t> earlier = run(wide).lines[0];
            const std::vector<std::int64_t> expected = run(fresh).lines[0];
            search::LineSet held;
            for (std::int64_t line : earlier)
                held.append(line);
            const auto firstFrom = [&](std::int64_t line) -> std::int64_t {
                const std::size_t i = held.lowerBound(line);
                return i < held.size() ? held.at(i) : -1;
            };
            std::vector<search::SearchRange> ranges = search::rangesAround(lines.index(), middle, end, firstFrom);
            const std::vector<search::SearchRange> wrapped = search::rangesAround(lines.index(), top, middle, firstFrom);
            ranges.insert(ranges.end(), wrapped.begin(), wrapped.end());
            search::FileSearch narrowed(to, lines.snapshot(), ranges, block);
            std::vector<std::int64_t> got;
            std::atomic<bool> cancel{false};
            ASSERT_TRUE(narrowed.run(cancel, [&](search::FileSearch::Progress&& p) {
                got.insert(got.end(), p.lines.begin(), p.lines.end());
            }).complete);
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, expected);
            std::int64_t searched = 0;
            for (const search::SearchRange& r : ranges)
                searched += r.to - r.from;
            EXPECT_LE(searched, lines.end() - lines.first());
        }
    }
}

} // namespace
