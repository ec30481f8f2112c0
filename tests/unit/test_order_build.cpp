// The merged order built on workers from listed logs, the logs timed in short stretches side by
// side, against the order appended from one pass over each log: one form of time with untimed
// and late lines, a log whose form changes on the way (so a stretch's recogniser starts
// otherwise than the one before it ended, and its lines are timed again), a log whose times
// move within the line, lines added after keys built before; and a cancelled build.
#include "TestFiles.h"
#include "lines/FileLines.h"
#include "merge/ListedTimes.h"
#include "merge/OrderBuild.h"
#include "platform/FileAccess.h"

#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using merge::MergedOrder;

namespace {

constexpr std::int64_t kStretch = merge::LogKeys::BlockSize;
constexpr int kLines = 3 * kStretch + 500;

std::string two(int n)
{
    return (n < 10 ? "0" : "") + std::to_string(n);
}

std::string iso(int second)
{
    return "2026-12-16T" + two(8 + second / 3600) + ":" + two(second / 60 % 60) + ":" + two(second % 60) + "Z";
}

// Log 0 of a case: ISO times two seconds apart, every 9th line without a time, every 13th late.
std::string isoLine(int line)
{
    if (line % 9 == 4)
        return "    at frame " + std::to_string(line);
    return iso(line % 13 == 6 ? line * 2 - 40 : line * 2) + " app line " + std::to_string(line);
}

// In its second stretch, one syslog line, then syslog lines that also hold a later ISO time:
// the recogniser the log's first lines set finds the ISO one, one that has gone on through the
// syslog line before finds the syslog one.
std::string formChangeLine(int line)
{
    if (line < kStretch + 100)
        return isoLine(line);
    const int second = line * 2;
    const std::string syslog =
        "Dec 16 " + two(8 + second / 3600) + ":" + two(second / 60 % 60) + ":" + two(second % 60);
    if (line == kStretch + 100)
        return syslog + " host app: from now on";
    return syslog + " host app: for " + iso(second + 4000) + " line " + std::to_string(line);
}

// Web server lines whose clients' addresses differ in length, so the place of the time moves from
// line to line, and a stretch's recogniser begins otherwise than the one before it ended.
std::string webLine(int line)
{
    const int second = line * 2;
    return "10." + std::to_string(line * 37 % 250) + ".0.1 - - [16/Dec/2026:" + two(8 + second / 3600) + ":" +
           two(second / 60 % 60) + ":" + two(second % 60) + " +0000] \"GET /" + std::to_string(line) + "\" 200 5";
}

// Log 1: ISO times interleaving with log 0's, one second after.
std::string otherLine(int line)
{
    return iso(line * 2 + 1) + " other " + std::to_string(line);
}

struct Listed {
    std::unique_ptr<platform::ReadOnlyFile> file;
    lines::FileLines list;
};

void list(TestFolder& folder, const std::string& name, std::string (*lineOf)(int), Listed& out)
{
    std::string bytes;
    for (int line = 0; line < kLines; ++line)
        bytes += lineOf(line) + "\n";
    out.file = std::make_unique<platform::ReadOnlyFile>(folder.write(name, bytes));
    std::int64_t reached = 0;
    out.list.append(*out.file, 0, out.file->size(), platform::Encoding::Utf8, reached);
}

const merge::TimeContext kContext{1797422400, 0};

// Appends the times of lines [from, end) as one recogniser reads them, in one pass.
void appendPass(MergedOrder& order, int log, const lines::ListSnapshot& snapshot, std::int64_t from, std::int64_t end)
{
    merge::ListedTimes times(snapshot, kContext);
    std::vector<std::optional<std::int64_t>> read;
    for (std::int64_t line = from; line < end; ++line)
        read.push_back(times.timeOf(line));
    order.append(log, read);
}

struct BuildCase {
    const char* name;
    std::string (*first)(int);
    std::int64_t keyedBefore; // lines of log 0 keyed before the build
};

void PrintTo(const BuildCase& c, std::ostream* os)
{
    *os << c.name;
}

class OrderBuildCases : public ::testing::TestWithParam<BuildCase> {};

} // namespace

TEST_P(OrderBuildCases, GiveTheOrderOfOnePassOverEachLog)
{
    const BuildCase& c = GetParam();
    TestFolder folder;
    Listed logs[2];
    list(folder, "first.log", c.first, logs[0]);
    list(folder, "other.log", otherLine, logs[1]);
    const lines::ListSnapshot snapshots[2] = {logs[0].list.snapshot(), logs[1].list.snapshot()};

    MergedOrder expected(2);
    MergedOrder before(2); // what the view shows when the build starts
    if (c.keyedBefore > 0) {
        appendPass(expected, 0, snapshots[0], 0, c.keyedBefore);
        appendPass(before, 0, snapshots[0], 0, c.keyedBefore);
    }
    appendPass(expected, 0, snapshots[0], c.keyedBefore, kLines);
    appendPass(expected, 1, snapshots[1], 0, kLines);

    std::vector<merge::LogToBuild> build(2);
    for (int log = 0; log < 2; ++log) {
        build[static_cast<std::size_t>(log)].keys = before.keys(log);
        build[static_cast<std::size_t>(log)].snapshot = snapshots[log];
        build[static_cast<std::size_t>(log)].context = kContext;
    }
    const std::atomic<bool> cancel{false};
    const std::optional<MergedOrder> built = merge::buildOrder(build, cancel, {4, kStretch});
    ASSERT_TRUE(built);
    ASSERT_EQ(built->rowCount(), expected.rowCount());
    for (int log = 0; log < 2; ++log)
        for (std::int64_t line = 0; line < kLines; ++line)
            ASSERT_EQ(built->keyOf(log, line), expected.keyOf(log, line)) << "log " << log << " line " << line;
    for (std::int64_t row = 0; row < built->rowCount(); ++row) {
        const merge::RowSource at = built->at(row);
        ASSERT_EQ(at, expected.at(row)) << "row " << row;
        ASSERT_EQ(built->rowOf(at.log, at.line), row);
    }
    // The order shown when it started is as it was.
    ASSERT_EQ(before.lineCount(0), c.keyedBefore);

    const std::atomic<bool> cancelled{true};
    EXPECT_FALSE(merge::buildOrder(build, cancelled, {4, kStretch}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, OrderBuildCases,
    ::testing::Values(BuildCase{"OneFormWithUntimedAndLateLines", isoLine, 0},
                      BuildCase{"TheFormChangesOnTheWay", formChangeLine, 0},
                      BuildCase{"ThePlaceOfTheTimeMoves", webLine, 0},
                      BuildCase{"LinesAfterKeysBuiltBefore", formChangeLine, kStretch / 2 + 3}),
    [](const ::testing::TestParamInfo<BuildCase>& param) { return std::string(param.param.name); });
