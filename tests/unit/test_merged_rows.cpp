// The rows of a merged view over fake logs: each row's text, number and source as its own log
// has them, names before the rows while asked, the bytes a stretch of rows takes, and a log
// dropped while the others stay.
#include "merge/MergedRows.h"

#include <gtest/gtest.h>
#include <QStringList>

using Time = std::optional<std::int64_t>;

namespace {

// A log of lines held in memory, numbered from base + 1, one byte of line end each; lines
// listed in gone read as gone.
class FakeLog : public merge::MergedLog {
public:
    FakeLog(QString name, QStringList lines, std::int64_t base = 0, std::vector<std::int64_t> gone = {})
        : name_(std::move(name)), lines_(std::move(lines)), base_(base), gone_(std::move(gone))
    {
    }
    QString name() const override { return name_; }
    lines::ListedLine lineText(std::int64_t line, std::size_t) override
    {
        if (isGone(line))
            return {QString(), true, false};
        return {lines_.at(line), false, false};
    }
    std::optional<lines::LineSpan> span(std::int64_t line) override
    {
        if (isGone(line))
            return {};
        std::int64_t start = 0;
        for (std::int64_t i = 0; i < line; ++i)
            start += lines_.at(i).size() + 1;
        return lines::LineSpan{start, start + lines_.at(line).size()};
    }
    std::int64_t lineNumber(std::int64_t line) const override { return base_ + line + 1; }

private:
    bool isGone(std::int64_t line) const { return std::find(gone_.begin(), gone_.end(), line) != gone_.end(); }
    QString name_;
    QStringList lines_;
    std::int64_t base_;
    std::vector<std::int64_t> gone_;
};

// Three logs: web (times 10, 30, none), app (times 20, 20), sys (a line before any time, 5).
struct Merged {
    Merged()
        : rows([] {
              std::vector<std::unique_ptr<merge::MergedLog>> logs;
              logs.push_back(std::make_unique<FakeLog>("web.log", QStringList{"w10", "w30", "  at w"}, 100));
              logs.push_back(std::make_unique<FakeLog>("app.log", QStringList{"a20", "a20b"}, 0, std::vector<std::int64_t>{1}));
              logs.push_back(std::make_unique<FakeLog>("sys", QStringList{"boot", "s5"}));
              return logs;
          }())
    {
        const std::vector<Time> web{10, 30, std::nullopt};
        const std::vector<Time> app{20, 20};
        const std::vector<Time> sys{std::nullopt, 5};
        rows.append(0, web);
        rows.append(1, app);
        rows.append(2, sys);
    }
    QStringList texts()
    {
        QStringList out;
        for (std::int64_t r = 0; r < rows.rowCount(); ++r) {
            const lines::ListedLine l = rows.rowText(r, 1024);
            out << (l.gone ? QStringLiteral("(gone)") : l.text);
        }
        return out;
    }
    merge::MergedRows rows;
};

} // namespace

TEST(MergedRows, RowsReadTheirOwnLogsInTimeOrder)
{
    Merged m;
    EXPECT_EQ(m.texts(), (QStringList{"boot", "s5", "w10", "a20", "(gone)", "w30", "  at w"}));
    std::vector<int> sources;
    std::vector<std::int64_t> numbers;
    for (std::int64_t r = 0; r < m.rows.rowCount(); ++r) {
        sources.push_back(m.rows.sourceOf(r));
        numbers.push_back(m.rows.lineNumber(r));
    }
    EXPECT_EQ(sources, (std::vector<int>{2, 2, 0, 1, 1, 0, 0}));
    EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 2, 101, 1, 2, 102, 103}));
    EXPECT_EQ(m.rows.largestLineNumber(), 103);
    EXPECT_EQ(m.rows.sourceName(1), "app.log");
}

TEST(MergedRows, NamesLeadTheRowsOnlyWhileShown)
{
    Merged m;
    m.rows.setNamesShown(true);
    EXPECT_EQ(m.texts(), (QStringList{"sys      boot", "sys      s5", "web.log  w10", "app.log  a20", "(gone)",
                                      "web.log  w30", "web.log    at w"}));
    m.rows.setNamesShown(false);
    EXPECT_EQ(m.texts().first(), "boot");
}

TEST(MergedRows, LinesBeforeARowCountEachLogsRun)
{
    Merged m;
    struct Case {
        std::int64_t row;
        std::vector<std::int64_t> before; // web, app, sys
    };
    for (const Case& c : std::vector<Case>{{0, {0, 0, 0}}, {2, {0, 0, 2}}, {4, {1, 1, 2}}, {7, {3, 2, 2}}}) {
        for (int log = 0; log < 3; ++log)
            EXPECT_EQ(m.rows.linesBefore(log, c.row), c.before[static_cast<std::size_t>(log)]) << "row " << c.row << " log " << log;
    }
}

TEST(MergedRows, BytesOfRowsAreTheirLinesWithLineEnds)
{
    struct Case {
        std::int64_t first;
        std::int64_t last;
        bool names;
        std::int64_t bytes;
    };
    // boot 5, s5 3, w10 4, a20 4, gone 65, w30 4, "  at w" 7 (each with its line end).
    const std::vector<Case> cases{
        {0, 0, false, 5},
        {0, 1, false, 8},
        {2, 3, false, 8},
        {3, 4, false, 4 + 65},
        {2, 6, false, 4 + 4 + 65 + 4 + 7},
        {0, 6, false, 5 + 3 + 4 + 4 + 65 + 4 + 7},
        {0, 1, true, 8 + 2 * 9}, // "sys      " is 9 characters
    };
    for (const Case& c : cases) {
        Merged m;
        m.rows.setNamesShown(c.names);
        EXPECT_EQ(m.rows.bytesOfRows(c.first, c.last), c.bytes) << c.first << ".." << c.last;
    }
}

TEST(MergedRows, ADroppedLogLeavesAndTheOthersStay)
{
    Merged m;
    EXPECT_EQ(m.rows.drop(0), 2); // the first row of web.log
    EXPECT_TRUE(m.rows.isDropped(0));
    EXPECT_EQ(m.texts(), (QStringList{"boot", "s5", "a20", "(gone)"}));
    EXPECT_EQ(m.rows.sourceName(0), QString());
    // A log listed again comes back in its place.
    Merged r;
    r.rows.relist(1);
    const std::vector<Time> again{15};
    r.rows.append(1, again);
    EXPECT_EQ(r.texts(), (QStringList{"boot", "s5", "w10", "a20", "w30", "  at w"}));
}
