// The filter's row mapping: a table of small cases, and on random logs appended in random
// pieces, the shown lines against matching every line's shown text one by one.
#include "ReferenceLines.h"
#include "TestFiles.h"
#include "lines/FileLines.h"
#include "search/FileSearch.h"
#include "search/RowMap.h"
#include "search/ShownText.h"

#include <gtest/gtest.h>
#include <random>

using search::RowMap;
using search::Show;

namespace {

// Checks every row both ways against the lines that should be shown.
void expectShows(const RowMap& map, std::int64_t listLines, const std::vector<std::int64_t>& shown)
{
    ASSERT_EQ(map.rowCount(listLines), static_cast<std::int64_t>(shown.size()));
    for (std::size_t row = 0; row < shown.size(); ++row) {
        ASSERT_EQ(map.lineAt(static_cast<std::int64_t>(row)), shown[row]) << "row " << row;
        ASSERT_EQ(map.rowOf(shown[row], listLines), static_cast<std::int64_t>(row));
    }
    for (std::int64_t line = 0; line < listLines + 2; ++line) {
        const auto it = std::lower_bound(shown.begin(), shown.end(), line);
        if (it == shown.end() || *it != line) {
            ASSERT_EQ(map.rowOf(line, listLines), -1) << "line " << line;
        }
        const std::int64_t nearest = shown.empty() ? -1
                                     : it == shown.end() ? static_cast<std::int64_t>(shown.size()) - 1
                                                         : it - shown.begin();
        ASSERT_EQ(map.nearestRow(line, listLines), nearest) << "line " << line;
    }
}

struct MapCase {
    const char* name;
    Show show;
    std::vector<std::int64_t> matches;
    std::int64_t covered;
    std::int64_t listLines;
    std::vector<std::int64_t> shown;
};

class RowMapCases : public ::testing::TestWithParam<MapCase> {};

} // namespace

TEST_P(RowMapCases, ShowsTheRightLines)
{
    const MapCase& c = GetParam();
    RowMap map(c.show);
    map.add(c.matches, c.covered);
    expectShows(map, c.listLines, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RowMapCases,
    ::testing::Values(MapCase{"all", Show::All, {1}, 0, 4, {0, 1, 2, 3}},
                      MapCase{"matching", Show::Matching, {1, 3, 4}, 6, 6, {1, 3, 4}},
                      MapCase{"no matches", Show::Matching, {}, 6, 6, {}},
                      MapCase{"not matching", Show::NotMatching, {1, 3, 4}, 6, 6, {0, 2, 5}},
                      MapCase{"not matching, all match", Show::NotMatching, {0, 1, 2}, 3, 3, {}},
                      MapCase{"not matching, leading run", Show::NotMatching, {0, 1, 2, 5}, 7, 7, {3, 4, 6}},
                      MapCase{"not matching, nothing matches", Show::NotMatching, {}, 3, 3, {0, 1, 2}},
                      // A search still running shows only what it has decided.
                      MapCase{"not matching, half searched", Show::NotMatching, {1}, 3, 10, {0, 2}},
                      MapCase{"matching, half searched", Show::Matching, {1}, 3, 10, {1}}),
    [](const ::testing::TestParamInfo<MapCase>& param) {
        std::string name = param.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(RowMap, EraseFromGivesTheTailBackToTheSearch)
{
    RowMap map(Show::NotMatching);
    map.add({2, 5, 7}, 9);
    map.eraseFrom(5);
    EXPECT_EQ(map.covered(), 5);
    expectShows(map, 9, {0, 1, 3, 4});
    map.add({6}, 9);
    expectShows(map, 9, {0, 1, 3, 4, 5, 7, 8});
    map.reset(Show::Matching);
    expectShows(map, 9, {});
}

TEST(RowMapProperty, FilteredLinesEqualMatchingEachLineAfterEveryAppend)
{
    using platform::Encoding;
    const std::vector<search::Pattern> patterns = {
        {"error", false, false}, {"ERROR", true, false}, {"\\b(?:warn|err)\\w*", false, true}, {"x", true, false},
        {"^$", false, true}};
    static const std::vector<std::string> words = {"error ", "ERROR", "warn", "Warning ", "ok", "x", " ", "\xC3\xA9",
                                                   "\xFF", "\n", "\n", "\n", "\r\n", "\t"};
    std::mt19937 random(20261216);
    for (int round = 0; round < 60; ++round) {
        const search::Pattern& pattern = patterns[round % patterns.size()];
        const Show show = round % 2 ? Show::Matching : Show::NotMatching;
        SCOPED_TRACE("round " + std::to_string(round) + ", pattern " + pattern.text.toStdString());
        TestFolder folder;
        const std::string path = folder.write("log", "");
        std::string bytes;
        lines::FileLines lines;
        RowMap map(show);
        std::int64_t tailOffset = 0;
        std::int64_t tailLine = 0;
        const Encoding encoding = round % 3 ? Encoding::Utf8 : Encoding::Ansi;
        const search::Matcher matcher(pattern);
        for (int piece = 0; piece < 12; ++piece) {
            std::string added;
            for (int n = static_cast<int>(random() % 40); n > 0; --n)
                added += words[random() % words.size()];
            folder.append("log", added);
            bytes += added;
            const platform::ReadOnlyFile file(path);
            std::int64_t reached = 0;
            lines.append(file, lines.end(), static_cast<std::int64_t>(bytes.size()), encoding, reached);

            // As the filter does on each listing: the open last line is decided again.
            const lines::ListSnapshot snapshot = lines.snapshot(tailLine);
            map.eraseFrom(tailLine);
            search::FileSearch s(pattern, snapshot, {{tailOffset, tailLine, lines.end()}},
                                 std::vector<std::size_t>{5, 64, 1 << 20}[random() % 3]);
            std::atomic<bool> cancel{false};
            const auto outcome = s.run(cancel, [&](search::FileSearch::Progress&& p) { map.add(p.lines, p.reachedLine); });
            ASSERT_TRUE(outcome.complete);
            map.add({}, lines.lineCount());
            tailOffset = outcome.tailOffset;
            tailLine = outcome.tailLine;

            std::vector<std::int64_t> shown;
            for (std::int64_t i = 0; i < lines.lineCount(); ++i) {
                const QString text = search::withVisibleControls(lines.lineText(i, search::FileSearch::kShownBytes).text);
                if (matcher.matches(text) == (show == Show::Matching))
                    shown.push_back(i);
            }
            expectShows(map, lines.lineCount(), shown);
        }
    }
}
