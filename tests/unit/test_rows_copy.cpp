// What a copy made on a worker puts on the clipboard, against the rows read one by one on the
// window's thread: of a listing's rows, filtered rows and merged rows, with escapes hidden or
// shown, partial first and last rows, and lines whose bytes are gone.
#include "TestFiles.h"
#include "follow/Listing.h"
#include "follow/ListingRows.h"
#include "lines/CopyPlan.h"
#include "lines/FileLines.h"
#include "merge/MergedRows.h"
#include "platform/FileAccess.h"
#include "search/FilteredRows.h"
#include "search/RowMap.h"
#include "textlist/LineText.h"
#include "textlist/RowsCopy.h"
#include "textlist/RowsText.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

using platform::Encoding;
using textlist::TextPoint;
using textlist::TextSelection;
using terminal::Escapes;

constexpr std::int64_t kMaxLineBytes = 64 * 1024 * 1024;

// Lines of every kind the list shows differently: escapes, controls, UTF-8, CR LF, empty, long.
std::string variedLog(int lines)
{
    std::string out;
    for (int i = 0; i < lines; ++i) {
        switch (i % 6) {
        case 0: out += "plain " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 89), '.') + "\n"; break;
        case 1: out += "\x1b[31mred " + std::to_string(i) + "\x1b[0m done\n"; break;
        case 2: out += "caf\xc3\xa9 \xe2\x82\xac" + std::to_string(i) + "\tTab\r\n"; break;
        case 3: out += "\n"; break;
        case 4: out += std::string(300, 'x') + "\x01" + std::to_string(i) + "\n"; break;
        default: out += "ERROR " + std::to_string(i) + "\n"; break;
        }
    }
    return out + "open last line";
}

// The copy as the view makes it on a worker: the plan taken here, the text read on a thread.
QString copiedOnWorker(lines::ListedRows& rows, const TextSelection& selection, Escapes escapes)
{
    lines::CopyPlan plan;
    const std::int64_t last = std::min(selection.end().line, rows.rowCount() - 1);
    EXPECT_TRUE(rows.planRows(selection.begin().line, last, plan));
    std::atomic<bool> cancel{false};
    QString text;
    std::thread worker([&] { text = textlist::copiedText(plan, selection, escapes, kMaxLineBytes, cancel); });
    worker.join();
    return text;
}

// Whole rows, and stretches starting and ending within rows, over the given rows.
std::vector<TextSelection> selectionsOver(std::int64_t rows)
{
    std::vector<TextSelection> out;
    const auto add = [&](TextPoint from, TextPoint to) {
        TextSelection s;
        s.selectRange(from, to);
        out.push_back(s);
    };
    add({0, 0}, {rows - 1, TextPoint::kLineEnd});
    add({1, 3}, {rows - 2, 5});
    add({rows / 2, 2}, {rows / 2, 7});
    add({rows - 1, 4}, {2, 1}); // dragged upwards
    add({3, 0}, {rows + 10, TextPoint::kLineEnd}); // past the end
    return out;
}

void expectCopiesAlike(lines::ListedRows& rows)
{
    ASSERT_GT(rows.rowCount(), 4);
    for (const Escapes escapes : {Escapes::Hidden, Escapes::Shown})
        for (const TextSelection& s : selectionsOver(rows.rowCount())) {
            SCOPED_TRACE(testing::Message() << "rows " << s.begin().line << ":" << s.begin().column << " to "
                                            << s.end().line << ":" << s.end().column);
            const QString reference = textlist::selectedText(rows, s, escapes, kMaxLineBytes);
            EXPECT_EQ(copiedOnWorker(rows, s, escapes), reference);
        }
}

struct ListedLog {
    TestFolder folder;
    follow::Listing listing;
    follow::ListingRows rows{&listing};

    explicit ListedLog(const std::string& bytes)
    {
        const platform::ReadOnlyFile file(folder.write("app.log", bytes));
        listing.appendFrom(file, 0, file.size(), Encoding::Utf8);
    }
};

// A log's lines read straight from a FileLines that keeps none of its last bytes, so that a
// truncation leaves them gone: rows as ListingRows makes them.
class KeptLines : public lines::ListedRows {
public:
    KeptLines(const std::string& path, std::size_t kept)
    {
        lines_.setKeptBytes(kept);
        const platform::ReadOnlyFile file(path);
        std::int64_t reached = 0;
        lines_.append(file, 0, file.size(), Encoding::Utf8, reached);
    }
    std::int64_t rowCount() const override { return lines_.lineCount(); }
    lines::ListedLine rowText(std::int64_t row, std::size_t maxBytes) override { return lines_.lineText(row, maxBytes); }
    std::int64_t rowBytes(std::int64_t) override { return 0; }
    std::int64_t bytesOfRows(std::int64_t, std::int64_t) override { return 0; }
    std::int64_t lineNumber(std::int64_t row) const override { return row + 1; }
    std::int64_t largestLineNumber() const override { return lines_.lineCount(); }
    bool planRows(std::int64_t first, std::int64_t last, lines::CopyPlan& plan) override
    {
        plan.add(plan.sourceFor(this, [this] { return lines_.snapshot(); }), first, last);
        return true;
    }

private:
    lines::FileLines lines_;
};

// One listing as a log of a merge.
class ListedMergeLog : public merge::MergedLog {
public:
    ListedMergeLog(QString name, follow::Listing* listing) : name_(std::move(name)), listing_(listing) {}
    QString name() const override { return name_; }
    lines::ListedLine lineText(std::int64_t line, std::size_t maxBytes) override { return listing_->lineText(line, maxBytes); }
    std::optional<lines::LineSpan> span(std::int64_t line) override { return listing_->span(line); }
    std::int64_t lineNumber(std::int64_t line) const override { return listing_->lineNumber(line); }
    std::optional<lines::ListSnapshot> snapshot() const override { return listing_->lines().snapshot(); }

private:
    QString name_;
    follow::Listing* listing_;
};

} // namespace

TEST(RowsCopy, AListingsRowsCopyAsTheyReadOneByOne)
{
    ListedLog log(variedLog(600));
    expectCopiesAlike(log.rows);
}

TEST(RowsCopy, FilteredRowsCopyTheLinesTheyShow)
{
    ListedLog log(variedLog(600));
    std::vector<std::int64_t> errors;
    for (std::int64_t line = 5; line < log.listing.lineCount(); line += 6)
        errors.push_back(line);
    struct Case {
        search::Show show;
        int context;
    };
    for (const Case c : {Case{search::Show::Matching, 0}, Case{search::Show::Matching, 2}, Case{search::Show::NotMatching, 0}}) {
        SCOPED_TRACE(testing::Message() << "show " << static_cast<int>(c.show) << ", context " << c.context);
        search::RowMap map;
        map.reset(c.show);
        map.setContext(c.context);
        map.add(errors, log.listing.lineCount());
        search::FilteredRows filtered;
        filtered.setBase(&log.rows);
        filtered.setMap(&map);
        expectCopiesAlike(filtered);
    }
}

TEST(RowsCopy, MergedRowsCopyTheirLogsLinesLedByTheirNames)
{
    ListedLog web(variedLog(90));
    ListedLog app(variedLog(70));
    std::vector<std::unique_ptr<merge::MergedLog>> logs;
    logs.push_back(std::make_unique<ListedMergeLog>("web.log", &web.listing));
    logs.push_back(std::make_unique<ListedMergeLog>("app", &app.listing));
    logs.push_back(std::make_unique<ListedMergeLog>("gone.log", &app.listing));
    merge::MergedRows rows(std::move(logs));
    // Interleaved by time: every third line of each has none and follows the one before it.
    const auto times = [](std::int64_t lines, std::int64_t start) {
        std::vector<std::optional<std::int64_t>> out;
        for (std::int64_t i = 0; i < lines; ++i)
            out.push_back(i % 3 == 2 ? std::nullopt : std::optional<std::int64_t>(start + 2 * i));
        return out;
    };
    const auto webTimes = times(web.listing.lineCount(), 0);
    const auto appTimes = times(app.listing.lineCount(), 1);
    const auto goneTimes = times(5, 3);
    rows.append(0, webTimes);
    rows.append(1, appTimes);
    rows.append(2, goneTimes);
    rows.drop(2); // its rows leave; the others stay
    for (const bool names : {false, true}) {
        SCOPED_TRACE(names ? "names shown" : "no names");
        rows.setNamesShown(names);
        expectCopiesAlike(rows);
    }
}

TEST(RowsCopy, GoneLinesCopyAsTheirMark)
{
    TestFolder folder;
    const std::string path = folder.write("svc.log", variedLog(4000));
    KeptLines rows(path, 128 * 1024); // the last 128 KiB stay readable
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    TextSelection all;
    all.selectAll(rows.rowCount());
    const QString copied = copiedOnWorker(rows, all, Escapes::Hidden); // the worker finds them gone first
    EXPECT_TRUE(copied.startsWith(textlist::goneLineMark() + "\n"));
    EXPECT_TRUE(copied.endsWith("open last line"));
    EXPECT_EQ(copied, textlist::selectedText(rows, all, Escapes::Hidden, kMaxLineBytes));
    expectCopiesAlike(rows);
}

TEST(RowsCopy, ACancelledCopyStopsEarly)
{
    ListedLog log(variedLog(6000));
    TextSelection all;
    all.selectAll(log.rows.rowCount());
    lines::CopyPlan plan;
    ASSERT_TRUE(log.rows.planRows(0, log.rows.rowCount() - 1, plan));
    std::atomic<bool> cancel{true};
    EXPECT_TRUE(textlist::copiedText(plan, all, Escapes::Hidden, kMaxLineBytes, cancel).isEmpty());
}
