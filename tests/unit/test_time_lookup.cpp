// The first line at or after a time: a table of logs (in order, equal times, untimed lines
// carried, lines before any time, out of order, empty) searched and scanned; the search against
// a slow reference on random logs, reading few lines; the times of a listed log as its lines give
// them, read in any order.
#include "TestFiles.h"
#include "lines/FileLines.h"
#include "merge/ListedTimes.h"
#include "merge/TimeLookup.h"
#include "platform/FileAccess.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

using merge::TimedLines;

namespace {

using Times = std::vector<std::optional<std::int64_t>>;
constexpr std::nullopt_t kNone = std::nullopt;

// Lines given by their times; counts the lines read.
class FakeTimes : public TimedLines {
public:
    explicit FakeTimes(Times times) : times_(std::move(times)) {}
    std::int64_t lineCount() const override { return static_cast<std::int64_t>(times_.size()); }
    std::optional<std::int64_t> timeOf(std::int64_t line) override
    {
        ++reads;
        return times_.at(static_cast<std::size_t>(line));
    }
    std::int64_t reads = 0;

private:
    Times times_;
};

// The first line whose own time is at or after micros: an untimed line carries an earlier time
// or none, so it never is.
std::optional<std::int64_t> reference(const Times& times, std::int64_t micros)
{
    for (std::size_t i = 0; i < times.size(); ++i)
        if (times[i] && *times[i] >= micros)
            return static_cast<std::int64_t>(i);
    return {};
}

struct LookupCase {
    const char* name;
    Times times;
    std::int64_t micros;
    std::optional<std::int64_t> line; // the first line at or after micros
    bool outOfOrder;
};

void PrintTo(const LookupCase& c, std::ostream* os)
{
    *os << c.name;
}

class LookupTable : public ::testing::TestWithParam<LookupCase> {};

} // namespace

TEST_P(LookupTable, FindsTheFirstLineAtOrAfter)
{
    const LookupCase& c = GetParam();
    ASSERT_EQ(reference(c.times, c.micros), c.line); // the table itself
    FakeTimes lines(c.times);
    const merge::Lookup found = merge::searchAtOrAfter(lines, c.micros, 4);
    EXPECT_EQ(found.outOfOrder, c.outOfOrder);
    if (!c.outOfOrder) {
        EXPECT_EQ(found.line, c.line);
    }
    const std::atomic<bool> cancel {false};
    const merge::Scan scanned = merge::scanAtOrAfter(lines, c.micros, cancel);
    EXPECT_FALSE(scanned.cancelled);
    EXPECT_EQ(scanned.line, c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LookupTable,
    ::testing::Values(
        LookupCase {"Exact", {10, 20, 30, 40, 50}, 30, 2, false},
        LookupCase {"Between", {10, 20, 30, 40, 50}, 25, 2, false},
        LookupCase {"BeforeEveryTime", {10, 20, 30}, 5, 0, false},
        LookupCase {"AtTheLastTime", {10, 20, 30}, 30, 2, false},
        LookupCase {"AfterEveryTime", {10, 20, 30}, 31, kNone, false},
        LookupCase {"EqualTimesTheFirstOfThem", {10, 20, 20, 20, 20, 30}, 20, 1, false},
        LookupCase {"EqualTimesEverywhere", {20, 20, 20, 20, 20, 20, 20}, 20, 0, false},
        LookupCase {"AfterEqualTimes", {20, 20, 20, 20, 30}, 21, 4, false},
        // A stack trace belongs to the line before it: the next timed line is at or after.
        LookupCase {"UntimedLinesCarry", {10, kNone, kNone, kNone, 20, kNone, 30}, 15, 4, false},
        LookupCase {"UntimedLinesAtTheEnd", {10, 20, kNone, kNone, kNone}, 15, 1, false},
        LookupCase {"UntimedLinesAtTheEndAfter", {10, 20, kNone, kNone, kNone}, 25, kNone, false},
        LookupCase {"LongUntimedStretch", {10, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, 20}, 11, 10, false},
        // Lines before the first timed line are before any time.
        LookupCase {"FirstLinesBeforeAnyTime", {kNone, kNone, kNone, 10, 20}, 1, 3, false},
        LookupCase {"NoTimeAtAll", {kNone, kNone, kNone}, 1, kNone, false},
        LookupCase {"Empty", {}, 1, kNone, false},
        LookupCase {"OneLine", {10}, 10, 0, false},
        // Two logs one after the other: the log ends earlier than it starts.
        LookupCase {"Concatenated", {50, 60, 70, 80, 90, 10, 20, 30, 40}, 35, 0, true},
        // The clock set back in the middle: the search meets a time earlier than one before it.
        LookupCase {"ResetInTheMiddle", {10, 20, 30, 40, 50, 5, 15, 25, 60}, 52, 8, true},
        // One late line with a later time among the lines before the one found.
        LookupCase {"LateLineBefore", {10, 20, 30, 90, 40, 50, 60, 70, 80}, 70, 3, true},
        // A time that goes back a little just before the one found.
        LookupCase {"StepBackBefore", {10, 20, 30, 45, 40, 50, 60}, 50, 5, true},
        LookupCase {"Reversed", {90, 80, 70, 60, 50, 40, 30, 20, 10}, 35, 0, true}),
    [](const auto& row) { return std::string(row.param.name); });

// Random logs in order, with stretches of untimed lines and runs of equal times: the search finds
// what the reference does, says they are in order, and reads a few lines for each halving plus
// the lines it checks before the one found.
TEST(TimeLookup, SearchAgreesWithTheReferenceAndReadsLittle)
{
    std::mt19937_64 random(17);
    for (int round = 0; round < 200; ++round) {
        const int count = static_cast<int>(random() % 5000);
        Times times;
        std::int64_t t = 1000;
        for (int i = 0; i < count; ++i) {
            if (random() % 4 == 0) {
                times.push_back(kNone);
                continue;
            }
            t += static_cast<std::int64_t>(random() % 3); // equal times often
            times.push_back(t);
        }
        for (int probe = 0; probe < 20; ++probe) {
            const std::int64_t micros = 990 + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(t - 980));
            FakeTimes lines(times);
            const merge::Lookup found = merge::searchAtOrAfter(lines, micros, 8);
            ASSERT_FALSE(found.outOfOrder) << round;
            ASSERT_EQ(found.line, reference(times, micros)) << "round " << round << " time " << micros;
            // Untimed lines come in short runs here, so each halving reads a handful of lines.
            ASSERT_LE(lines.reads, 10 * (std::log2(count + 1) + 1) + 8 * 10) << round;
        }
    }
}

TEST(TimeLookup, ScanStopsWhenCancelled)
{
    FakeTimes lines(Times(100000, kNone));
    const std::atomic<bool> cancel {true};
    const merge::Scan scanned = merge::scanAtOrAfter(lines, 1, cancel);
    EXPECT_TRUE(scanned.cancelled);
    EXPECT_LT(lines.reads, 100000);
}

TEST(TimeLookup, EndsOfTheLogWithinReach)
{
    FakeTimes lines({kNone, kNone, 10, 20, kNone, 30, kNone, kNone});
    EXPECT_EQ(merge::firstTimedLine(lines, 8)->line, 2);
    EXPECT_EQ(merge::firstTimedLine(lines, 8)->micros, 10);
    EXPECT_EQ(merge::lastTimedLine(lines, 8)->line, 5);
    EXPECT_EQ(merge::lastTimedLine(lines, 8)->micros, 30);
    EXPECT_FALSE(merge::firstTimedLine(lines, 2));
    EXPECT_FALSE(merge::lastTimedLine(lines, 2));
    FakeTimes empty({});
    EXPECT_FALSE(merge::firstTimedLine(empty, 8));
    EXPECT_FALSE(merge::lastTimedLine(empty, 8));
}

// A listed log's lines give the times the recogniser finds in each of them alone, whatever the
// order they are read in: CR LF ends, untimed lines, lines longer than a read chunk, an open
// last line, a list that starts after a Clear.
TEST(ListedTimes, GiveEachLinesTime)
{
    std::vector<std::string> lines;
    lines.push_back("starting up");
    const auto two = [](int n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    // Enough short lines that many start just before the end of a read chunk.
    for (int i = 0; i < 20000; ++i) {
        std::string line = "2026-12-16T" + two(9 + i / 3600) + ":" + two(i / 60 % 60) + ":" + two(i % 60) + "Z line " +
                           std::to_string(i);
        if (i % 7 == 0)
            line += "\r";
        if (i % 5000 == 3)
            line += std::string(100'000 + i, 'x'); // longer than a chunk
        lines.push_back(line);
        if (i % 11 == 0)
            lines.push_back("\tat Frame.call(Frame.java:" + std::to_string(i) + ")");
    }
    lines.push_back("2026-12-16T10:00:00Z open last line"); // no LF
    std::string bytes;
    for (std::size_t i = 0; i < lines.size(); ++i)
        bytes += lines[i] + (i + 1 < lines.size() ? "\n" : "");
    const merge::TimeContext context {1797422400, 0};
    std::vector<std::optional<std::int64_t>> expected;
    for (const std::string& line : lines)
        expected.push_back(merge::TimeRecogniser(context).timeOf(line));
    ASSERT_TRUE(expected[1] && expected.back() && !expected[0]);

    TestFolder folder;
    const std::string path = folder.write("app.log", bytes);
    const platform::ReadOnlyFile file(path);
    for (const std::int64_t skipped : {0, 1}) { // all of it, or after a Clear after the first line
        lines::FileLines list;
        std::int64_t reached = 0;
        const std::int64_t from = skipped ? static_cast<std::int64_t>(lines[0].size()) + 1 : 0;
        list.append(file, from, file.size(), platform::Encoding::Utf8, reached);
        merge::ListedTimes times(list.snapshot(), context);
        const auto count = static_cast<std::int64_t>(lines.size()) - skipped;
        ASSERT_EQ(times.lineCount(), count);
        const auto at = [&](std::int64_t line) { return expected[static_cast<std::size_t>(line + skipped)]; };
        for (std::int64_t line = 0; line < count; ++line)
            ASSERT_EQ(times.timeOf(line), at(line)) << "forward " << line;
        for (std::int64_t line = count - 1; line >= 0; --line)
            ASSERT_EQ(times.timeOf(line), at(line)) << "backward " << line;
        std::mt19937 random(3);
        for (int i = 0; i < 2000; ++i) {
            const auto line = static_cast<std::int64_t>(random() % static_cast<std::uint32_t>(count));
            ASSERT_EQ(times.timeOf(line), at(line)) << "at random " << line;
        }
    }
}
