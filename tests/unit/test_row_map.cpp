// The filter's row mapping: a table of small cases, and on random logs appended in random
// pieces, the shown lines against matching every line's shown text one by one.
#include "ReferenceLines.h"
#include "TestFiles.h"
#include "lines/FileLines.h"
#include "search/FileSearch.h"
#include "search/RowMap.h"
#include "search/ShownText.h"

#include <QProcess>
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

namespace {

// What grep -n -C N shows of a file: the lines (from 0), which of them match, and which are
// preceded by a "--" separator. grep is only the reference here.
struct GrepView {
    std::vector<std::int64_t> lines;
    std::vector<bool> matching;
    std::vector<bool> separated;
};

// grep writes into a file and is waited for however long it takes: a wait with a deadline
// that ran out under load left its output cut after its first 4 KiB.
GrepView grepContext(const TestFolder& folder, const std::string& path, int context)
{
    QStringList args{"-n", "-F", "x", QString::fromStdString(path)};
    if (context > 0)
        args.prepend("-C" + QString::number(context));
    const std::string outPath = folder.path("grep.out");
    QProcess grep;
    grep.setStandardOutputFile(QString::fromStdString(outPath));
    grep.start("grep", args);
    const bool finished = grep.waitForFinished(-1);
    GrepView out;
    // Status 1 is grep's "no line selected".
    if (!finished || grep.exitStatus() != QProcess::NormalExit || grep.exitCode() > 1) {
        ADD_FAILURE() << "grep: " << grep.errorString().toStdString() << " " << grep.readAllStandardError().toStdString();
        return out;
    }
    const QByteArray rows = QByteArray::fromStdString(TestFolder::read(outPath));
    if (!rows.isEmpty() && !rows.endsWith('\n')) {
        ADD_FAILURE() << "grep's output is cut short";
        return out;
    }
    bool separator = false;
    for (const QByteArray& row : rows.split('\n')) {
        if (row.isEmpty())
            continue;
        if (row == "--") {
            separator = true;
            continue;
        }
        qsizetype digits = 0;
        while (digits < row.size() && std::isdigit(static_cast<unsigned char>(row[digits])))
            ++digits;
        out.lines.push_back(row.left(digits).toLongLong() - 1);
        out.matching.push_back(row[digits] == ':');
        out.separated.push_back(separator);
        separator = false;
    }
    return out;
}

// A log of one-character lines, "x" for each match: the map over its first `lines` lines, as
// a finished search leaves it, against grep on the same lines.
void expectAsGrep(const RowMap& map, const std::string& log, std::int64_t lines)
{
    TestFolder folder;
    std::string text;
    for (std::int64_t i = 0; i < lines; ++i)
        text += std::string(1, log[static_cast<std::size_t>(i)]) + "\n";
    const GrepView grep = grepContext(folder, folder.write("log", text), map.context());
    expectShows(map, lines, grep.lines);
    for (std::size_t row = 0; row < grep.lines.size(); ++row) {
        const auto r = static_cast<std::int64_t>(row);
        ASSERT_EQ(map.isMatch(map.lineAt(r)), grep.matching[row]) << "row " << row;
        ASSERT_EQ(map.gapBefore(r), grep.separated[row]) << "row " << row;
    }
}

std::vector<std::int64_t> matchesIn(const std::string& log, std::size_t from, std::size_t to)
{
    std::vector<std::int64_t> out;
    for (std::size_t i = from; i < to; ++i)
        if (log[i] == 'x')
            out.push_back(static_cast<std::int64_t>(i));
    return out;
}

struct ContextCase {
    const char* name;
    int context;
    std::string log; // a line a character, 'x' matching
};

class ContextCases : public ::testing::TestWithParam<ContextCase> {};

} // namespace

TEST_P(ContextCases, ShowsAsGrepDoes)
{
    const ContextCase& c = GetParam();
    RowMap map(Show::Matching);
    map.setContext(c.context);
    map.add(matchesIn(c.log, 0, c.log.size()), static_cast<std::int64_t>(c.log.size()));
    expectAsGrep(map, c.log, static_cast<std::int64_t>(c.log.size()));
}

// Appended a line at a time, as while watching: the last line is decided again on each
// listing, a match's after-context shows as its lines come, and a line before a new match
// shows when the match comes. After every append the rows are those of the whole so far.
TEST_P(ContextCases, AppendedLinesShowAsTheWholeWould)
{
    const ContextCase& c = GetParam();
    RowMap map(Show::Matching);
    map.setContext(c.context);
    for (std::size_t end = 1; end <= c.log.size(); ++end) {
        SCOPED_TRACE("lines " + std::to_string(end));
        const std::size_t open = end - 1;
        map.eraseFrom(static_cast<std::int64_t>(open > 0 ? open - 1 : 0));
        map.add(matchesIn(c.log, open > 0 ? open - 1 : 0, end), static_cast<std::int64_t>(end));
        expectAsGrep(map, c.log, static_cast<std::int64_t>(end));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ContextCases,
    ::testing::Values(ContextCase{"none", 0, ".x..x.xx.."}, ContextCase{"one, apart", 1, "x...x....x"},
                      ContextCase{"overlapping groups", 2, "..x.x...x......"},
                      // The group of one match ends on the line before the next one's starts.
                      ContextCase{"adjacent groups merge", 1, ".x..x..."},
                      ContextCase{"one line between groups", 1, ".x...x."},
                      ContextCase{"groups at both ends", 3, "x.........x"},
                      ContextCase{"context past both ends", 9, "..x.."}, ContextCase{"no match", 2, "......"},
                      ContextCase{"every line matches", 2, "xxxx"}, ContextCase{"only a match", 4, "x"},
                      ContextCase{"runs of matches", 1, "xx....xxx....x"}),
    [](const ::testing::TestParamInfo<ContextCase>& param) {
        std::string name = param.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// Many matches, past the stride at which counts are kept, for every context, also when the
// context changes over results already held.
TEST(RowMapContext, ManyMatchesShowAsGrepDoesForEveryContext)
{
    std::mt19937 random(1612);
    std::string log;
    for (int i = 0; i < 3000; ++i)
        log += random() % (i < 1500 ? 4 : 17) == 0 ? 'x' : '.';
    const auto lines = static_cast<std::int64_t>(log.size());
    RowMap changed(Show::Matching);
    changed.add(matchesIn(log, 0, log.size()), lines);
    for (int context = 0; context <= RowMap::kMaxContext; ++context) {
        SCOPED_TRACE("context " + std::to_string(context));
        RowMap map(Show::Matching);
        map.setContext(context);
        map.add(matchesIn(log, 0, log.size()), lines);
        expectAsGrep(map, log, lines);
        changed.setContext(context);
        expectAsGrep(changed, log, lines);
        // Cut back and searched again from there, as a restarted tail search does.
        map.eraseFrom(1234);
        map.add(matchesIn(log, 1234, log.size()), lines);
        expectAsGrep(map, log, lines);
    }
}

TEST(RowMapContext, RunsAreTheStretchesOfConsecutiveShownLines)
{
    RowMap map(Show::Matching);
    map.setContext(1);
    map.add({1, 4, 9, 14}, 15);
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    const auto collect = [&](std::int64_t from, std::int64_t to) { runs.emplace_back(from, to); };
    map.forEachRun(0, 14, 15, collect);
    EXPECT_EQ(runs, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 5}, {8, 10}, {13, 14}}));
    runs.clear();
    map.forEachRun(3, 13, 15, collect);
    EXPECT_EQ(runs, (std::vector<std::pair<std::int64_t, std::int64_t>>{{3, 5}, {8, 10}, {13, 13}}));
}

TEST(RowMapContext, AllButMatchingIgnoresTheContext)
{
    RowMap map(Show::NotMatching);
    map.setContext(2);
    map.add({1, 3, 4}, 6);
    expectShows(map, 6, {0, 2, 5});
    EXPECT_FALSE(map.showsContext());
}

// A window of lines narrows every way of showing to the lines in it: random matches, each show,
// each context, windows at the ends, inside, empty and past the list, the search part way.
TEST(RowMapWindow, ShowsOnlyTheLinesInTheWindow)
{
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        const std::int64_t listLines = 1 + static_cast<std::int64_t>(random() % 60);
        const std::int64_t covered = round % 3 == 0 ? static_cast<std::int64_t>(random() % (listLines + 1)) : listLines;
        std::vector<std::int64_t> matches;
        for (std::int64_t line = 0; line < covered; ++line)
            if (random() % 4 == 0)
                matches.push_back(line);
        const auto show = static_cast<Show>(round % 3);
        const int context = round % 5 == 0 ? static_cast<int>(random() % 4) : 0;
        std::int64_t from = static_cast<std::int64_t>(random() % (listLines + 2));
        std::int64_t to = round % 7 == 0 ? RowMap::kNoEnd : from + static_cast<std::int64_t>(random() % (listLines + 2));
        RowMap whole(show);
        whole.setContext(context);
        whole.add(matches, covered);
        RowMap map(show);
        map.setContext(context);
        map.setWindow(from, to);
        map.add(matches, covered);
        ASSERT_EQ(map.isWindowed(), from != 0 || to != RowMap::kNoEnd);
        std::vector<std::int64_t> shown;
        for (std::int64_t row = 0; row < whole.rowCount(listLines); ++row)
            if (const std::int64_t line = whole.lineAt(row); line >= from && line < to)
                shown.push_back(line);
        SCOPED_TRACE("round " + std::to_string(round));
        expectShows(map, listLines, shown);
        std::vector<std::int64_t> runs;
        map.forEachRun(0, listLines, listLines, [&](std::int64_t a, std::int64_t b) {
            for (std::int64_t l = a; l <= b; ++l)
                runs.push_back(l);
        });
        if (context > 0 && show == Show::Matching) {
            ASSERT_EQ(runs, shown);
        }
        map.clearWindow();
        ASSERT_FALSE(map.isWindowed());
        ASSERT_EQ(map.rowCount(listLines), whole.rowCount(listLines));
    }
}
