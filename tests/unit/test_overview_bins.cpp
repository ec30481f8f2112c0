// The overview strip's bins: which rows each pixel row stands for, as a table of edge cases,
// and the marked pixels against marking every shown row one by one, with and without a filter.
#include "overview/BinMap.h"
#include "overview/MarkBins.h"
#include "search/RowMap.h"

#include <gtest/gtest.h>
#include <random>
#include <set>

using overview::BinMap;
using overview::ShownRows;

namespace {

struct BinCase {
    const char* name;
    std::int64_t rows;
    int pixels;
    // Each pixel's rows as [first, end).
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
};

class BinMapCases : public ::testing::TestWithParam<BinCase> {};

TEST_P(BinMapCases, EachPixelStandsForItsShareOfTheRows)
{
    const BinCase& c = GetParam();
    const BinMap map(c.rows, c.pixels);
    ASSERT_EQ(map.empty(), c.spans.empty());
    for (int p = 0; p < static_cast<int>(c.spans.size()); ++p) {
        EXPECT_EQ(map.firstRow(p), c.spans[p].first) << "pixel " << p;
        EXPECT_EQ(map.endRow(p), c.spans[p].second) << "pixel " << p;
    }
    // Every row is on the pixels that stand for it, and on no other.
    for (std::int64_t row = 0; row < c.rows && !map.empty(); ++row) {
        for (int p = 0; p < c.pixels; ++p) {
            const bool holds = map.firstRow(p) <= row && row < map.endRow(p);
            EXPECT_EQ(holds, map.firstPixel(row) <= p && p <= map.lastPixel(row)) << "row " << row << " pixel " << p;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BinMapCases,
    ::testing::Values(BinCase{"NoRows", 0, 4, {}}, BinCase{"NoPixels", 5, 0, {}},
                      BinCase{"AsManyRowsAsPixels", 3, 3, {{0, 1}, {1, 2}, {2, 3}}},
                      BinCase{"MoreRowsSharedOut", 10, 4, {{0, 2}, {2, 5}, {5, 7}, {7, 10}}},
                      BinCase{"FewerRowsTakeSeveralPixels", 2, 5, {{0, 1}, {0, 1}, {0, 1}, {1, 2}, {1, 2}}},
                      BinCase{"OneRowFillsTheStrip", 1, 3, {{0, 1}, {0, 1}, {0, 1}}},
                      BinCase{"ManyMoreRows", 1000, 3, {{0, 333}, {333, 666}, {666, 1000}}}),
    [](const ::testing::TestParamInfo<BinCase>& param) { return std::string(param.param.name); });

TEST(BinMap, RowsPastIntRangeKeepTheirOrder)
{
    const std::int64_t rows = std::int64_t{1} << 40;
    const BinMap map(rows, 700);
    EXPECT_EQ(map.firstRow(0), 0);
    EXPECT_EQ(map.endRow(699), rows);
    EXPECT_EQ(map.lastPixel(rows - 1), 699);
    EXPECT_EQ(map.firstPixel(rows / 2), 350);
    EXPECT_EQ(map.rowAt(-5), 0);
    EXPECT_EQ(map.rowAt(5000), map.firstRow(699));
}

// The pixels marked, the slow way: every row of every pixel looked at.
std::set<int> referenceMarks(const BinMap& map, const ShownRows& shown, const std::set<std::int64_t>& marked)
{
    std::set<int> out;
    for (int p = 0; p < map.pixels() && !map.empty(); ++p)
        for (std::int64_t row = map.firstRow(p); row < map.endRow(p); ++row)
            if (marked.count(shown.lineAt(row)))
                out.insert(p);
    return out;
}

std::set<int> marks(const BinMap& map, const ShownRows& shown, const std::set<std::int64_t>& marked)
{
    std::set<int> out;
    overview::markBins(
        map, shown,
        [&marked](std::int64_t line) {
            const auto it = marked.lower_bound(line);
            return it == marked.end() ? std::int64_t{-1} : *it;
        },
        [&out](int p) { EXPECT_TRUE(out.insert(p).second) << "pixel " << p << " marked twice"; });
    return out;
}

TEST(MarkBins, MarksThePixelsOfShownMarkedLines)
{
    // Lines 3 and 7 of 10 on 5 pixels; 2 of 10 lines on 20 pixels take two pixels each.
    const std::set<std::int64_t> marked{3, 7};
    EXPECT_EQ(marks(BinMap(10, 5), ShownRows(nullptr, 10), marked), (std::set<int>{1, 3}));
    EXPECT_EQ(marks(BinMap(10, 20), ShownRows(nullptr, 10), marked), (std::set<int>{6, 7, 14, 15}));
    // Marked lines past the list are not drawn.
    EXPECT_EQ(marks(BinMap(4, 4), ShownRows(nullptr, 4), {2, 9}), (std::set<int>{2}));

    // Filtered to lines 1, 3, 5 and 8: four rows, and line 7 is hidden.
    search::RowMap filter(search::Show::Matching);
    filter.add({1, 3, 5, 8}, 10);
    EXPECT_EQ(marks(BinMap(4, 4), ShownRows(&filter, 10), marked), (std::set<int>{1}));
    // All but those lines: 3 is hidden, 7 is the fifth of six rows.
    search::RowMap hiding(search::Show::NotMatching);
    hiding.add({1, 3, 5, 8}, 10);
    EXPECT_EQ(marks(BinMap(6, 6), ShownRows(&hiding, 10), marked), (std::set<int>{4}));
    EXPECT_EQ(marks(BinMap(6, 3), ShownRows(&hiding, 10), marked), (std::set<int>{2}));
}

TEST(MarkBins, AgreesWithEveryRowLookedAtOnRandomLists)
{
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        const std::int64_t lines = random() % 400;
        std::set<std::int64_t> marked;
        std::vector<std::int64_t> filtered;
        const unsigned markOdds = 1 + random() % 20;
        const unsigned filterOdds = 1 + random() % 4;
        for (std::int64_t l = 0; l < lines; ++l) {
            if (random() % markOdds == 0)
                marked.insert(l);
            if (random() % filterOdds == 0)
                filtered.push_back(l);
        }
        const int pixels = 1 + static_cast<int>(random() % 150);
        const int kind = static_cast<int>(random() % 4);
        // 0: no filter, 1: only matching, 2: all but matching, 3: only matching with context.
        search::RowMap map(kind == 2 ? search::Show::NotMatching : search::Show::Matching);
        if (kind == 3)
            map.setContext(1 + static_cast<int>(random() % 3));
        map.add(filtered, lines);
        const ShownRows shown(kind == 0 ? nullptr : &map, lines);
        const BinMap bins(shown.count(), pixels);
        ASSERT_EQ(marks(bins, shown, marked), referenceMarks(bins, shown, marked))
            << "round " << round << " kind " << kind;
    }
}

TEST(MarkBins, CountsTheShownMarkedLinesOfSomeRows)
{
    const std::set<std::int64_t> marked{0, 2, 3, 9};
    const overview::NextMarked next = [&marked](std::int64_t line) {
        const auto it = marked.lower_bound(line);
        return it == marked.end() ? std::int64_t{-1} : *it;
    };
    EXPECT_EQ(overview::countMarked(ShownRows(nullptr, 10), next, 0, 10, 100), 4);
    EXPECT_EQ(overview::countMarked(ShownRows(nullptr, 10), next, 1, 4, 100), 2);
    EXPECT_EQ(overview::countMarked(ShownRows(nullptr, 10), next, 0, 10, 3), 3);
    search::RowMap hiding(search::Show::NotMatching);
    hiding.add({2, 9}, 10);
    // Rows 0..7 show lines 0, 1, 3, 4, 5, 6, 7, 8.
    EXPECT_EQ(overview::countMarked(ShownRows(&hiding, 10), next, 0, 8, 100), 2);
}

} // namespace
