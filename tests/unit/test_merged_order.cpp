// The merged order of several logs: a table of small cases, and random logs appended in random
// batches (lines without times, late lines, a log listed again) against a stable sort of every
// line by its key, checked after every batch, both as appended and as built again whole from
// the logs' keys (as a worker builds it, also without a relisted log's keys); the keys' blocks
// shared between copies.
#include "merge/MergedOrder.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <tuple>

using merge::Insertion;
using merge::LogKeys;
using merge::MergedOrder;
using merge::RowRange;
using merge::RowSource;
using Time = std::optional<std::int64_t>;

namespace {

// The rule written out the slow way: each line's key is the largest time so far in its log
// (the smallest time before its first timed line); all lines sorted by key, then log, then line.
std::vector<RowSource> referenceOrder(const std::vector<std::vector<Time>>& logs)
{
    std::vector<std::tuple<std::int64_t, int, std::int64_t>> lines;
    for (int log = 0; log < static_cast<int>(logs.size()); ++log) {
        Time latest;
        for (std::size_t line = 0; line < logs[static_cast<std::size_t>(log)].size(); ++line) {
            const Time t = logs[static_cast<std::size_t>(log)][line];
            if (t && (!latest || *t > *latest))
                latest = t;
            lines.emplace_back(latest.value_or(merge::EarliestTime), log, static_cast<std::int64_t>(line));
        }
    }
    std::stable_sort(lines.begin(), lines.end());
    std::vector<RowSource> order;
    for (const auto& [key, log, line] : lines)
        order.push_back({log, line});
    return order;
}

void expectOrder(const MergedOrder& merged, const std::vector<RowSource>& order)
{
    ASSERT_EQ(merged.rowCount(), static_cast<std::int64_t>(order.size()));
    for (std::size_t row = 0; row < order.size(); ++row) {
        ASSERT_EQ(merged.at(static_cast<std::int64_t>(row)), order[row]) << "row " << row;
        ASSERT_EQ(merged.rowOf(order[row].log, order[row].line), static_cast<std::int64_t>(row)) << "row " << row;
    }
    for (int log = 0; log < merged.logs(); ++log) {
        ASSERT_EQ(merged.rowOf(log, -1), -1);
        ASSERT_EQ(merged.rowOf(log, merged.lineCount(log)), -1);
    }
}

// The order a worker builds from the keys of merged, which it shares.
MergedOrder builtFromKeys(const MergedOrder& merged)
{
    std::vector<LogKeys> keys;
    for (int log = 0; log < merged.logs(); ++log)
        keys.push_back(merged.keys(log));
    std::optional<MergedOrder> built = MergedOrder::fromKeys(std::move(keys));
    EXPECT_TRUE(built.has_value());
    return built ? std::move(*built) : MergedOrder(merged.logs());
}

struct Batch {
    int log;
    std::vector<Time> times; // a relist when empty
};

struct OrderCase {
    const char* name;
    int logs;
    std::vector<Batch> batches;
    std::vector<RowSource> order;
    std::vector<RowRange> lastInserted;
};

class MergedOrderCases : public ::testing::TestWithParam<OrderCase> {};

constexpr Time none = std::nullopt;

} // namespace

TEST_P(MergedOrderCases, OrdersTheRows)
{
    const OrderCase& c = GetParam();
    MergedOrder merged(c.logs);
    Insertion last;
    for (const Batch& b : c.batches) {
        if (b.times.empty())
            merged.relist(b.log);
        else
            last = merged.append(b.log, b.times);
    }
    expectOrder(merged, c.order);
    EXPECT_EQ(last.ranges, c.lastInserted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MergedOrderCases,
    ::testing::Values(
        OrderCase {"StackTraceStaysWhole", 2, {{0, {10, none, none, 30}}, {1, {20}}},
                   {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {0, 3}}, {{3, 1}}},
        OrderCase {"EqualTimesGoInTabOrder", 3, {{2, {5}}, {1, {5}}, {0, {5, 5}}},
                   {{0, 0}, {0, 1}, {1, 0}, {2, 0}}, {{0, 2}}},
        OrderCase {"LinesBeforeTheFirstTimeComeFirst", 2, {{1, {none, 10}}, {0, {none, none, 50}}},
                   {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 2}}, {{0, 2}, {4, 1}}},
        OrderCase {"LateLineStaysAfterTheLineItFollowed", 2, {{1, {20, 35}}, {0, {10, 30, 15, 40}}},
                   {{0, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 1}, {0, 3}}, {{0, 1}, {2, 2}, {5, 1}}},
        OrderCase {"LaggingLogLandsBeforeShownRows", 2, {{1, {10, 20, 30}}, {0, {15, 16}}},
                   {{1, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 2}}, {{1, 2}}},
        OrderCase {"AppendAfterEverythingLandsAtTheEnd", 2, {{0, {10}}, {1, {20}}, {0, {30, none}}},
                   {{0, 0}, {1, 0}, {0, 1}, {0, 2}}, {{2, 2}}},
        OrderCase {"RelistedLogIsReplacedAndTheOthersStay", 2,
                   {{0, {10, 20}}, {1, {15}}, {0, {}}, {0, {5, 30}}},
                   {{0, 0}, {1, 0}, {0, 1}}, {{0, 1}, {2, 1}}},
        OrderCase {"RelistForgetsTheLargestTime", 2, {{0, {50}}, {1, {20}}, {0, {}}, {0, {none, 10}}},
                   {{0, 0}, {0, 1}, {1, 0}}, {{0, 2}}}),
    [](const ::testing::TestParamInfo<OrderCase>& param) { return std::string(param.param.name); });

TEST(MergedOrder, ShiftedMovesOldRowsPastTheRunsInsertedInFront)
{
    Insertion ins;
    ins.ranges = {{1, 2}, {5, 1}}; // old rows A B C D -> A x x B C x D
    EXPECT_EQ(ins.inserted(), 3);
    EXPECT_EQ(ins.shifted(0), 0);
    EXPECT_EQ(ins.shifted(1), 3);
    EXPECT_EQ(ins.shifted(2), 4);
    EXPECT_EQ(ins.shifted(3), 6);
}

// Random logs: times that mostly rise, often equal across logs, lines without times, late lines,
// batches of random size in random logs, and now and then a log listed again. After each batch
// the order is also built whole from the keys, and now and then that one takes the place of the
// order appended to, as the view takes a worker's, and the batches after go on from it.
TEST(MergedOrder, MatchesAStableSortAfterEveryBatch)
{
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::mt19937 adopting(seed + 100);
        const int logCount = 1 + static_cast<int>(random() % 4);
        MergedOrder merged(logCount);
        std::vector<std::vector<Time>> logs(static_cast<std::size_t>(logCount));
        std::vector<std::int64_t> clock(static_cast<std::size_t>(logCount));
        for (int batch = 0; batch < 120; ++batch) {
            const int log = static_cast<int>(random() % static_cast<unsigned>(logCount));
            auto& lines = logs[static_cast<std::size_t>(log)];
            if (random() % 40 == 0) {
                // As a worker builds it for a log listed again or closed: from the order shown,
                // with the log's keys left out.
                std::vector<LogKeys> others;
                for (int l = 0; l < logCount; ++l)
                    others.push_back(l == log ? LogKeys() : merged.keys(l));
                std::optional<MergedOrder> rebuilt = MergedOrder::fromKeys(std::move(others));
                ASSERT_TRUE(rebuilt.has_value());
                merged.relist(log);
                lines.clear();
                clock[static_cast<std::size_t>(log)] = static_cast<std::int64_t>(random() % 50);
                expectOrder(merged, referenceOrder(logs));
                expectOrder(*rebuilt, referenceOrder(logs));
                expectOrder(builtFromKeys(merged), referenceOrder(logs));
                if (adopting() % 2 == 0)
                    merged = std::move(*rebuilt); // and later lines go on from it
                continue;
            }
            const std::vector<RowSource> before = referenceOrder(logs);
            const std::size_t first = lines.size();
            std::vector<Time> times;
            const unsigned size = random() % 4 == 0 ? 1 + random() % 200 : 1 + random() % 8;
            for (unsigned i = 0; i < size; ++i) {
                std::int64_t& now = clock[static_cast<std::size_t>(log)];
                const unsigned kind = random() % 10;
                if (kind < 3)
                    times.push_back(none);
                else if (kind == 3)
                    times.push_back(now - static_cast<std::int64_t>(random() % 30)); // late
                else
                    times.push_back(now += static_cast<std::int64_t>(random() % 3));
            }
            lines.insert(lines.end(), times.begin(), times.end());
            const Insertion ins = merged.append(log, times);
            const std::vector<RowSource> after = referenceOrder(logs);
            expectOrder(merged, after);
            MergedOrder built = builtFromKeys(merged);
            expectOrder(built, after);

            // The ranges hold exactly the new lines, and every old row moved where shifted says.
            std::vector<std::int64_t> newRows;
            for (const RowRange& r : ins.ranges)
                for (std::int64_t row = r.first; row < r.first + r.count; ++row)
                    newRows.push_back(row);
            std::vector<std::int64_t> expectedRows;
            for (std::size_t row = 0; row < after.size(); ++row)
                if (after[row].log == log && after[row].line >= static_cast<std::int64_t>(first))
                    expectedRows.push_back(static_cast<std::int64_t>(row));
            ASSERT_EQ(newRows, expectedRows);
            for (std::size_t row = 0; row < before.size(); ++row)
                ASSERT_EQ(after[static_cast<std::size_t>(ins.shifted(static_cast<std::int64_t>(row)))], before[row]);
            if (HasFatalFailure())
                return;
            if (adopting() % 6 == 0)
                merged = std::move(built);
        }
    }
}

// Keys close in time take 4 bytes a line, keys far apart 8 (the logs' lengths fill whole blocks
// here), and the marks of every 64th row less than one more; whatever they take, a row's key
// reads back as it was given, across the largest distances a block can hold.
TEST(MergedOrder, KeepsFewBytesPerLineAndEveryKeyExact)
{
    struct Case {
        const char* name;
        std::int64_t step; // microseconds between a log's lines
        double mostBytesPerLine;
    };
    for (const Case c : {Case{"dense", 3, 5.0}, Case{"sparse", std::int64_t{1} << 30, 9.0}}) {
        SCOPED_TRACE(c.name);
        MergedOrder merged(3);
        std::vector<Time> times(std::size_t{1} << 17);
        for (int log = 0; log < 3; ++log) {
            for (std::size_t i = 0; i < times.size(); ++i)
                times[i] = static_cast<std::int64_t>(i) * c.step + log;
            merged.append(log, times);
        }
        EXPECT_LE(static_cast<double>(merged.memoryBytes()) / static_cast<double>(merged.rowCount()), c.mostBytesPerLine);
        for (std::int64_t line : {std::int64_t{0}, std::int64_t{8191}, std::int64_t{8192}, std::int64_t{(1 << 17) - 1}})
            EXPECT_EQ(merged.keyOf(2, line), line * c.step + 2);
    }
    // Untimed lines first (the smallest key), then times: one block holds both.
    MergedOrder early(1);
    const std::vector<Time> mixed = {std::nullopt, std::nullopt, std::int64_t{1'765'000'000'000'000}, std::int64_t{-5}, std::nullopt};
    early.append(0, mixed);
    EXPECT_EQ(early.keyOf(0, 0), merge::EarliestTime);
    EXPECT_EQ(early.keyOf(0, 2), std::int64_t{1'765'000'000'000'000});
    EXPECT_EQ(early.keyOf(0, 3), std::int64_t{1'765'000'000'000'000}); // a late line keeps the largest so far
    EXPECT_EQ(early.keyOf(0, 4), std::int64_t{1'765'000'000'000'000});
}

// A copy of a log's keys shares their blocks, the part-filled last one too: keys pushed to
// either copy afterwards, close ones or one far enough to need whole keys, leave the other as
// it was.
TEST(LogKeys, ACopySharesTheKeysAndEachGoesOnAlone)
{
    struct Case {
        const char* name;
        std::int64_t size; // keys in both copies
        std::int64_t step;
    };
    for (const Case c : {Case{"in the first block", 5000, 3}, Case{"a whole block", LogKeys::BlockSize, 3},
                         Case{"past a whole block", 12000, 3}, Case{"whole keys", 12000, std::int64_t{1} << 30}}) {
        SCOPED_TRACE(c.name);
        LogKeys a;
        for (std::int64_t i = 0; i < c.size; ++i)
            a.push(i * c.step);
        LogKeys b = a;
        const std::int64_t last = (c.size - 1) * c.step;
        for (std::int64_t i = 1; i <= 3000; ++i)
            a.push(last + i * c.step);
        b.push(last + (std::int64_t{1} << 40)); // beyond what a block's distances hold
        b.push(last + (std::int64_t{1} << 41));
        ASSERT_EQ(a.size(), c.size + 3000);
        ASSERT_EQ(b.size(), c.size + 2);
        for (std::int64_t i = 0; i < c.size; ++i) {
            ASSERT_EQ(a.at(i), i * c.step) << i;
            ASSERT_EQ(b.at(i), i * c.step) << i;
        }
        for (std::int64_t i = 1; i <= 3000; ++i)
            ASSERT_EQ(a.at(c.size - 1 + i), last + i * c.step);
        EXPECT_EQ(b.at(c.size), last + (std::int64_t{1} << 40));
        EXPECT_EQ(b.back(), last + (std::int64_t{1} << 41));
        EXPECT_EQ(b.bound(last + 1, false), c.size);
    }
}

// Keys pushed a run at a time are the keys pushed one by one: runs of any length across blocks,
// keys that fit a block's distances and keys that do not (the first one wide, a later one), and
// runs pushed into a copy that shares the last block.
TEST(LogKeys, RunsOfKeysAreTheKeysPushedOneByOne)
{
    std::mt19937_64 random(17);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::int64_t> keys;
        std::int64_t key = round % 2 ? -(std::int64_t{1} << 50) : 1'000'000;
        for (int i = 0; i < 3 * LogKeys::BlockSize + 77; ++i) {
            key += random() % 100 == 0 ? static_cast<std::int64_t>(random() % (std::int64_t{1} << 34)) : random() % 5;
            keys.push_back(key);
        }
        LogKeys single;
        LogKeys runs;
        LogKeys shared;
        std::size_t at = 0;
        while (at < keys.size()) {
            const std::size_t n = std::min<std::size_t>(keys.size() - at, 1 + random() % 3000);
            for (std::size_t i = at; i < at + n; ++i)
                single.push(keys[i]);
            runs.push(keys.data() + at, n);
            if (at == 0)
                shared = runs;
            else
                shared.push(keys.data() + at, n);
            at += n;
        }
        ASSERT_EQ(runs.size(), single.size());
        ASSERT_EQ(shared.size(), single.size());
        for (std::int64_t i = 0; i < single.size(); ++i) {
            ASSERT_EQ(runs.at(i), single.at(i)) << "round " << round << " key " << i;
            ASSERT_EQ(shared.at(i), single.at(i)) << "round " << round << " key " << i;
        }
        EXPECT_EQ(runs.memoryBytes(), single.memoryBytes());
    }
}

// Building an order from keys stops at a set cancel flag, and without it gives the order that
// appending the same times gives; enough rows that its marks are walked in pieces (split at keys
// that both logs share), each row before and at a mark checked.
TEST(MergedOrder, BuildingFromKeysStopsWhenCancelled)
{
    MergedOrder appended(2);
    std::vector<Time> times(2'300'000);
    for (int log = 0; log < 2; ++log) {
        for (std::size_t i = 0; i < times.size(); ++i)
            times[i] = static_cast<std::int64_t>(i / 3 * 2 + static_cast<std::size_t>(log));
        appended.append(log, times);
    }
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(MergedOrder::fromKeys({appended.keys(0), appended.keys(1)}, &cancel).has_value());
    cancel = false;
    const std::optional<MergedOrder> built = MergedOrder::fromKeys({appended.keys(0), appended.keys(1)}, &cancel);
    ASSERT_TRUE(built.has_value());
    ASSERT_EQ(built->rowCount(), appended.rowCount());
    for (std::int64_t row = 0; row < built->rowCount(); row += MergedOrder::Stride) {
        ASSERT_EQ(built->at(row), appended.at(row)) << row;
        if (row > 0) {
            ASSERT_EQ(built->at(row - 1), appended.at(row - 1)) << row - 1;
        }
    }
    EXPECT_EQ(built->at(built->rowCount() - 1), appended.at(appended.rowCount() - 1));
}
