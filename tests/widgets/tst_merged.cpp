// The merged view: the lines of the logs open in the other tabs, in time order, each row with
// its log's mark (and name when asked); following all of them, a late line in its place, a
// view scrolled up that stays, a truncated log merged again while the others stay (also when
// another is listed again or closed while that merge is built), line numbers of the rows' own
// logs.
#include "WindowFixture.h"
#include "follow/DisplayStep.h"
#include "mergedview/MergedView.h"
#include "tools/FindBar.h"
#include "tools/LogFilter.h"
#include "tools/LogFind.h"
#include "search/RowMap.h"
#include "tools/GoToTime.h"
#include "textlist/LineGutter.h"
#include "textlist/SourceMarks.h"
#include "textlist/LineMarks.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QActionGroup>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QCheckBox>
#include <QSpinBox>
#include <QRegularExpression>
#include <QDateTime>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <future>
#include <tuple>

class TestMerged : public QObject {
    Q_OBJECT
private slots:
    void ctrlMShowsTheLogsInTimeOrder();
    void eachRowIsMarkedWithItsLog();
    void logNamesLeadTheRowsAndTheCopy();
    void fewerThanTwoLogsIsSaidPlainly();
    void watchFollowsEveryLog_data();
    void watchFollowsEveryLog();
    void aBigMergeIsBuiltOnAWorker();
    void theOrderBuiltOnAWorkerIsTheOrderMergedInline_data();
    void theOrderBuiltOnAWorkerIsTheOrderMergedInline();
    void aViewScrolledUpDoesNotMove();
    void aTruncatedLogIsMergedAgainWhileTheOthersStay();
    void closingATabTakesItsLinesOut();
    void aLogRelistedDuringARebuildIsMergedAgain();
    void aTabClosedDuringARebuildLeavesTheMerge();
    void lineNumbersAreTheOwnLogs();
    void highlightRulesColourTheMergedRows();
    void goToTimeSelectsTheMergedRow_data();
    void goToTimeSelectsTheMergedRow();
    void toolsOfOneLogAreOffInTheMergedTab();
    void findWalksTheMatchingRowsInMergedOrder_data();
    void findWalksTheMatchingRowsInMergedOrder();
    void theFilterShowsTheMergedRowsThatMatch_data();
    void theFilterShowsTheMergedRowsThatMatch();
    void linesMergedInWhileWatchingAreSearched_data();
    void linesMergedInWhileWatchingAreSearched();
    void aRelistedLogIsSearchedAgain();
    void aFilteredViewScrolledUpKeepsItsLine();
    void bigLogsAreSearchedInBlocksWithNoMatchMissedOrTwice();
};

namespace {

const char kA[] = "2026-12-16 09:00:01 a1\n"
                  "2026-12-16 09:00:04 a2\n"
                  "  a2 trace\n";
const char kB[] = "b0 without a time\n"
                  "2026-12-16 09:00:02 b1\n"
                  "2026-12-16 09:00:04 b2\n";
const char kC[] = "2026-12-16 09:00:03 c1\n";

// b0 comes before any time; a2 and its trace before b2 at the same time (tab order).
const QStringList kMerged{"b0 without a time", "2026-12-16 09:00:01 a1", "2026-12-16 09:00:02 b1",
                          "2026-12-16 09:00:03 c1", "2026-12-16 09:00:04 a2", "  a2 trace",
                          "2026-12-16 09:00:04 b2"};

QStringList rowsOf(textlist::LogView* view)
{
    QStringList out;
    for (std::int64_t i = 0; i < view->lineCount(); ++i)
        out << view->lineText(i);
    return out;
}

// a.log, b.log and c.log open in three tabs, merged with File > Merge open logs.
TFmSkarvel& mergeThree(WindowFixture& f, const std::string& a = kA, const std::string& b = kB, const std::string& c = kC)
{
    f.showWithLog("a.log", a);
    TFmSkarvel& w = *f.window;
    w.openInNewTab(f.folder.write("b.log", b));
    w.openInNewTab(f.folder.write("c.log", c));
    w.Merge1->trigger();
    return w;
}

// The rows of a test that follows the merged logs both ways: appended lines timed on the
// window's thread, and the order built again on a worker at each append.
void addTimingRows()
{
    QTest::addColumn<bool>("onWorker");
    QTest::newRow("timed on the window's thread") << false;
    QTest::newRow("timed on a worker") << true;
}

// Lines appended from now on are merged by a worker that builds the whole order when onWorker
// says so; the matches of a search are placed among the rows on a worker either way.
void timeAppends(TFmSkarvel& w, bool onWorker)
{
    mergedview::MergeLimits limits{.inlineMatches = 0};
    if (onWorker)
        limits.inlineLines = limits.inlineBytes = 0;
    w.Tabs1->current().merged->setLimits(limits);
}

void step(TFmSkarvel& w)
{
    w.CheckingTimerTimer();
    w.SystemTimerTimer();
}

QString copied(TFmSkarvel& w)
{
    QApplication::clipboard()->clear();
    w.MFileList->selectAll();
    w.MFileList->copy();
    return QApplication::clipboard()->text();
}

// A merged row as the reference gives it: its text, its log (tab) and its number there.
struct Row {
    QString text;
    int log;
    std::int64_t number;
    bool operator==(const Row&) const = default;
};

// The merged order of logs' contents computed on its own: each line keyed by the largest time
// so far in its log (lines before the first time first), then a stable sort by (key, tab, line).
std::vector<Row> referenceOf(const std::vector<std::string>& logs)
{
    static const QRegularExpression time("^(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)(\\.\\d+)?");
    std::vector<std::tuple<std::int64_t, int, std::int64_t, QString>> keyed;
    for (int log = 0; log < static_cast<int>(logs.size()); ++log) {
        std::int64_t carried = INT64_MIN;
        const QStringList lines = QString::fromStdString(logs[static_cast<std::size_t>(log)]).split('\n', Qt::SkipEmptyParts);
        for (qsizetype line = 0; line < lines.size(); ++line) {
            const QRegularExpressionMatch m = time.match(lines[line]);
            if (m.hasMatch()) {
                const QDateTime t = QDateTime::fromString(m.captured(1), "yyyy-MM-dd HH:mm:ss");
                const std::int64_t ms = t.toMSecsSinceEpoch() + (m.captured(2).isEmpty() ? 0 : QStringView(m.captured(2)).mid(1, 3).toInt());
                carried = std::max(carried, ms);
            }
            keyed.emplace_back(carried, log, line, lines[line]);
        }
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a), std::get<2>(a)) < std::tie(std::get<0>(b), std::get<1>(b), std::get<2>(b));
    });
    std::vector<Row> rows;
    for (const auto& k : keyed)
        rows.push_back({std::get<3>(k), std::get<1>(k), std::get<2>(k) + 1});
    return rows;
}

bool matches(const QString& text, const QString& pattern, bool matchCase, bool regex)
{
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (!regex)
        return text.contains(pattern, cs);
    return QRegularExpression(pattern, matchCase ? QRegularExpression::NoPatternOption : QRegularExpression::CaseInsensitiveOption)
        .match(text)
        .hasMatch();
}

// The merged rows of the reference that match (or do not), by row.
std::vector<std::int64_t> matchingRows(const std::vector<Row>& rows, const QString& pattern, bool matchCase, bool regex,
                                       bool matching = true)
{
    std::vector<std::int64_t> out;
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (matches(rows[r].text, pattern, matchCase, regex) == matching)
            out.push_back(static_cast<std::int64_t>(r));
    return out;
}

// The rows the list shows, with their logs and the numbers in the gutter.
std::vector<Row> shownRows(textlist::LogView* view)
{
    std::vector<Row> out;
    lines::ListedRows* rows = view->rows();
    for (std::int64_t r = 0; r < view->rowCount(); ++r) {
        const std::int64_t line = view->lineAtRow(r);
        out.push_back({view->lineText(line), rows->sourceOf(line), view->fileLineNumber(line)});
    }
    return out;
}

std::vector<Row> pick(const std::vector<Row>& rows, const std::vector<std::int64_t>& which)
{
    std::vector<Row> out;
    for (std::int64_t r : which)
        out.push_back(rows[static_cast<std::size_t>(r)]);
    return out;
}

// Types the pattern into the merged tab's find bar and waits for the search to end.
void findInMerged(TFmSkarvel& w, const QString& pattern, bool matchCase, bool regex)
{
    w.Find1->setDebounce(0);
    w.Filter1->setDebounce(0);
    w.Find1->open();
    w.Find1->bar()->matchCase()->setChecked(matchCase);
    w.Find1->bar()->regex()->setChecked(regex);
    w.Find1->bar()->field()->setText(pattern);
    QTRY_VERIFY(w.Find1->matchCount() > 0 || w.Find1->bar()->status() == "No matches");
    QTRY_VERIFY(!w.Find1->isSearching() && !w.Filter1->isComputing());
}

// The rows find's next steps through from the current match, one per matching row.
std::vector<std::int64_t> walk(TFmSkarvel& w, std::size_t steps)
{
    std::vector<std::int64_t> out;
    for (std::size_t i = 0; i < steps; ++i) {
        out.push_back(w.Find1->current() ? w.Find1->current()->line : -1);
        w.Find1->findNext();
    }
    return out;
}

} // namespace

void TestMerged::ctrlMShowsTheLogsInTimeOrder()
{
    WindowFixture f;
    TFmSkarvel& w = mergeThree(f);
    QCOMPARE(w.Merge1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
    QCOMPARE(w.Tabs1->count(), 4);
    QCOMPARE(w.Tabs1->currentIndex(), 3);
    QVERIFY(w.Tabs1->current().merged);
    QCOMPARE(w.Tabs1->bar()->tabText(3), QString("Merged (3)"));
    QTRY_COMPARE(rowsOf(w.MFileList), kMerged);
    QCOMPARE(copied(w), kMerged.join('\n'));
    QVERIFY(w.windowTitle().contains("merged a.log, b.log, c.log"));
    QVERIFY(f.messages.isEmpty());
}

void TestMerged::eachRowIsMarkedWithItsLog()
{
    WindowFixture f;
    TFmSkarvel& w = mergeThree(f);
    QTRY_COMPARE(w.MFileList->lineCount(), std::int64_t(kMerged.size()));
    textlist::LogView* v = w.MFileList;
    const int h = v->rowHeight();
    QImage shot(v->viewport()->size(), QImage::Format_RGB32);
    v->viewport()->render(&shot);
    const std::vector<int> logs{1, 0, 1, 2, 0, 0, 1}; // b, a, b, c, a, a, b
    for (int row = 0; row < static_cast<int>(logs.size()); ++row) {
        const QPoint mark(2, row * h + h / 2);
        QCOMPARE(QColor(shot.pixel(mark)), textlist::sourceColour(logs[static_cast<std::size_t>(row)]));
        QCOMPARE(v->sourceTipAt(mark), QString("%1.log").arg(QChar('a' + logs[static_cast<std::size_t>(row)])));
    }
    // Over the text the pointer names no log.
    QCOMPARE(v->sourceTipAt(QPoint(60, h / 2)), QString());
}

void TestMerged::logNamesLeadTheRowsAndTheCopy()
{
    WindowFixture f;
    TFmSkarvel& w = mergeThree(f);
    QTRY_COMPARE(w.MFileList->lineCount(), std::int64_t(kMerged.size()));
    QVERIFY(!w.LogNames1->isChecked());
    w.LogNames1->trigger();
    const QStringList named{"b.log  b0 without a time", "a.log  2026-12-16 09:00:01 a1", "b.log  2026-12-16 09:00:02 b1",
                            "c.log  2026-12-16 09:00:03 c1", "a.log  2026-12-16 09:00:04 a2", "a.log    a2 trace",
                            "b.log  2026-12-16 09:00:04 b2"};
    QCOMPARE(rowsOf(w.MFileList), named);
    QCOMPARE(copied(w), named.join('\n'));
    QVERIFY(QString::fromStdString(TestFolder::read(f.folder.path("Skarvel.prefs"))).contains("view.logNames=true"));
    w.LogNames1->trigger();
    QCOMPARE(copied(w), kMerged.join('\n'));
}

void TestMerged::fewerThanTwoLogsIsSaidPlainly()
{
    WindowFixture f;
    f.showWithLog("a.log", kA);
    TFmSkarvel& w = *f.window;
    w.Merge1->trigger();
    QCOMPARE(w.Tabs1->count(), 1);
    QCOMPARE(f.messages.size(), 1);
    QVERIFY(f.messages.first().contains("at least two open logs"));
    QVERIFY(!w.Tabs1->bar()->isVisible());
}

void TestMerged::watchFollowsEveryLog_data()
{
    addTimingRows();
}

void TestMerged::watchFollowsEveryLog()
{
    QFETCH(bool, onWorker);
    WindowFixture f;
    TFmSkarvel& w = mergeThree(f);
    QTRY_COMPARE(w.MFileList->lineCount(), std::int64_t(kMerged.size()));
    timeAppends(w, onWorker);
    w.WatchKey1->trigger();
    QCOMPARE(w.BtnStart->text(), QString("Stop"));
    for (int i = 0; i < 3; ++i)
        QVERIFY(follow::isWatched(w.Tabs1->at(i).log.Status));
    step(w);
    f.folder.append("a.log", "2026-12-16 09:00:06 a3\n");
    // c lags behind: its line is earlier than lines already shown, and goes among them.
    f.folder.append("c.log", "2026-12-16 09:00:03.500 c2\n");
    // b's line has an earlier time than b's last: it stays after it, where b wrote it.
    f.folder.append("b.log", "2026-12-16 09:00:05 b3\n2026-12-16 09:00:02 b-late\n");
    step(w);
    const QStringList expected{"b0 without a time", "2026-12-16 09:00:01 a1", "2026-12-16 09:00:02 b1",
                               "2026-12-16 09:00:03 c1", "2026-12-16 09:00:03.500 c2", "2026-12-16 09:00:04 a2",
                               "  a2 trace", "2026-12-16 09:00:04 b2", "2026-12-16 09:00:05 b3",
                               "2026-12-16 09:00:02 b-late", "2026-12-16 09:00:06 a3"};
    QTRY_COMPARE(rowsOf(w.MFileList), expected);
    QCOMPARE(copied(w), expected.join('\n'));
    w.WatchKey1->trigger();
    QCOMPARE(w.BtnStart->text(), QString("Watch"));
    for (int i = 0; i < 3; ++i)
        QVERIFY(!follow::isWatched(w.Tabs1->at(i).log.Status));
}

void TestMerged::aBigMergeIsBuiltOnAWorker()
{
    // Three logs of 40 lines, every fifth without a time, times stepping by 1 to 3 s from
    // different starts; the expected order is a stable sort by (carried time, log, line).
    TestFolder folder;
    std::vector<std::unique_ptr<follow::Listing>> lists;
    std::vector<std::tuple<int, int, int, QString>> reference; // key, log, line, text
    for (int log = 0; log < 3; ++log) {
        std::string text;
        int second = log * 2;
        int carried = -1;
        for (int line = 0; line < 40; ++line) {
            QString shown;
            if (line % 5 == 4) {
                shown = QString("  trace %1.%2").arg(log).arg(line);
            } else {
                second += 1 + (line * 7 + log) % 3;
                carried = second;
                shown = QString("2026-12-16 09:%1:%2 log %3 line %4")
                            .arg(second / 60, 2, 10, QChar('0')).arg(second % 60, 2, 10, QChar('0')).arg(log).arg(line);
            }
            text += shown.toStdString() + "\n";
            reference.emplace_back(carried, log, line, shown);
        }
        const std::string path = folder.write("log" + std::to_string(log) + ".log", text);
        auto list = std::make_unique<follow::Listing>();
        follow::ReadState state;
        follow::printFileStrings(path, state, *list, platform::Encoding::Utf8);
        lists.push_back(std::move(list));
    }
    std::stable_sort(reference.begin(), reference.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a), std::get<2>(a)) < std::tie(std::get<0>(b), std::get<1>(b), std::get<2>(b));
    });
    QStringList expected;
    for (const auto& r : reference)
        expected << std::get<3>(r);

    follow::Listing viewListing;
    follow::ListingRows viewRows(&viewListing);
    textlist::LogView view(&viewRows);
    std::vector<mergedview::MergedView::Source> sources;
    for (int log = 0; log < 3; ++log)
        sources.push_back({lists[static_cast<std::size_t>(log)].get(), [log] { return QString("log%1.log").arg(log); }});
    mergedview::MergedView merged(&view, std::move(sources), {.inlineLines = 0, .inlineBytes = 0});
    QVERIFY(merged.isMerging());
    QTRY_VERIFY(!merged.isMerging());
    QCOMPARE(rowsOf(&view), expected);
}

void TestMerged::theOrderBuiltOnAWorkerIsTheOrderMergedInline_data()
{
    // What happens to the logs right after the merge starts, while the worker builds: its
    // order is taken, dropped (and built again), or followed by the lines listed meanwhile.
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("nothing") << "nothing";
    QTest::newRow("lines appended to two logs") << "appended";
    QTest::newRow("a log listed again") << "relisted";
    QTest::newRow("a log closed") << "closed";
}

void TestMerged::theOrderBuiltOnAWorkerIsTheOrderMergedInline()
{
    QFETCH(QString, meanwhile);
    // Three logs with lines before their first time, traces without one, late lines and times
    // equal across logs.
    const auto logText = [](int log, int first, int count) {
        std::string text;
        for (int line = first; line < first + count; ++line) {
            const int second = line * 2 + (log == 1 ? 0 : log);
            if (line % 7 == 3)
                text += "  trace " + std::to_string(log) + "." + std::to_string(line) + "\n";
            else if (line % 11 == 5) // late: earlier than the line before it
                text += QString("2026-12-16 09:%1:%2 late %3.%4\n").arg((second - 9) / 60, 2, 10, QChar('0'))
                            .arg((second + 51) % 60, 2, 10, QChar('0')).arg(log).arg(line).toStdString();
            else
                text += QString("2026-12-16 09:%1:%2 log %3 line %4\n").arg(second / 60, 2, 10, QChar('0'))
                            .arg(second % 60, 2, 10, QChar('0')).arg(log).arg(line).toStdString();
        }
        return log == 2 ? "c0 before any time\n" + text : text;
    };
    TestFolder folder;
    std::vector<std::string> contents;
    std::vector<std::string> paths;
    std::vector<follow::ReadState> states(3);
    std::vector<std::unique_ptr<follow::Listing>> lists;
    for (int log = 0; log < 3; ++log) {
        contents.push_back(logText(log, 0, 60 + 20 * log));
        paths.push_back(folder.write("log" + std::to_string(log) + ".log", contents.back()));
        lists.push_back(std::make_unique<follow::Listing>());
        follow::printFileStrings(paths.back(), states[static_cast<std::size_t>(log)], *lists.back(),
                                 platform::Encoding::Utf8);
    }
    const auto sourcesOf = [&lists] {
        std::vector<mergedview::MergedView::Source> sources;
        for (int log = 0; log < 3; ++log)
            sources.push_back({lists[static_cast<std::size_t>(log)].get(), [log] { return QString("log%1.log").arg(log); }});
        return sources;
    };
    // One view merges every line on the window's thread, the other has a worker build each order.
    follow::Listing inlineViewListing;
    follow::ListingRows inlineViewRows(&inlineViewListing);
    textlist::LogView inlineView(&inlineViewRows);
    follow::Listing workerViewListing;
    follow::ListingRows workerViewRows(&workerViewListing);
    textlist::LogView workerView(&workerViewRows);
    mergedview::MergedView inlineMerged(&inlineView, sourcesOf());
    mergedview::MergedView workerMerged(&workerView, sourcesOf(), {0, 0});
    QVERIFY(!inlineMerged.isMerging());
    QVERIFY(workerMerged.isMerging());
    // No event has run yet: whatever the worker does, its order is not taken before this.
    if (meanwhile == "appended") {
        for (int log : {0, 2}) {
            const std::string more = logText(log, 200, 15);
            folder.append("log" + std::to_string(log) + ".log", more);
            contents[static_cast<std::size_t>(log)] += more;
            follow::printFileStrings(paths[static_cast<std::size_t>(log)], states[static_cast<std::size_t>(log)],
                                     *lists[static_cast<std::size_t>(log)], platform::Encoding::Utf8);
        }
    } else if (meanwhile == "relisted") {
        contents[1] = logText(1, 30, 12); // shorter: listed again from its first byte
        folder.write("log1.log", contents[1]);
        follow::printFileStrings(paths[1], states[1], *lists[1], platform::Encoding::Utf8);
    } else if (meanwhile == "closed") {
        lists[1].reset();
        contents[1].clear();
    }
    QTRY_VERIFY(!workerMerged.isMerging());
    QTRY_VERIFY(!inlineMerged.isMerging());
    QStringList expected;
    for (const Row& r : referenceOf(contents))
        expected << r.text;
    QCOMPARE(rowsOf(&inlineView), expected);
    QCOMPARE(rowsOf(&workerView), expected);
    // Each row of the same line with the same key (the time go to time finds), found again from its line.
    const merge::MergedOrder& built = workerMerged.rows().order();
    const merge::MergedOrder& merged = inlineMerged.rows().order();
    for (std::int64_t row = 0; row < built.rowCount(); ++row) {
        const merge::RowSource at = built.at(row);
        QCOMPARE(at, merged.at(row));
        QCOMPARE(built.keyOf(at.log, at.line), merged.keyOf(at.log, at.line));
        QCOMPARE(built.rowOf(at.log, at.line), row);
    }
}

void TestMerged::aViewScrolledUpDoesNotMove()
{
    WindowFixture f;
    std::string a;
    std::string b;
    for (int i = 10; i < 50; ++i) {
        a += "2026-12-16 09:00:" + std::to_string(i) + " a" + std::to_string(i) + "\n";
        b += "2026-12-16 09:00:" + std::to_string(i) + " b" + std::to_string(i) + "\n";
    }
    TFmSkarvel& w = mergeThree(f, a, b, "2026-12-16 09:00:15 c\n");
    textlist::LogView* v = w.MFileList;
    QTRY_COMPARE(v->lineCount(), std::int64_t(81));
    QTRY_VERIFY(v->showsEnd());
    w.WatchKey1->trigger();
    step(w);
    v->scrollToRow(20);
    const std::int64_t row = v->topRow();
    const QString top = v->lineText(row);
    // The selection keeps its line too.
    v->selectRange({row, 0}, {row, textlist::TextPoint::kLineEnd});
    // A line before the top row (c lags behind), and lines after it.
    f.folder.append("c.log", "2026-12-16 09:00:16 early\n2026-12-16 09:00:59 late\n");
    f.folder.append("a.log", "2026-12-16 09:00:55 a55\n");
    step(w);
    QTRY_COMPARE(v->lineCount(), std::int64_t(84));
    QCOMPARE(v->lineText(v->topRow()), top);
    QCOMPARE(v->topRow(), row + 1);
    QCOMPARE(v->selectedText(), top);
    QVERIFY(!v->showsEnd());
    // A view at the end follows it.
    v->scrollToEnd();
    f.folder.append("b.log", "2026-12-16 09:01:00 b60\n");
    step(w);
    QTRY_COMPARE(v->lineCount(), std::int64_t(85));
    QTRY_VERIFY(v->showsEnd());
    QCOMPARE(v->lineText(v->lineCount() - 1), QString("2026-12-16 09:01:00 b60"));
}

void TestMerged::aTruncatedLogIsMergedAgainWhileTheOthersStay()
{
    WindowFixture f;
    TFmSkarvel& w = mergeThree(f);
    QTRY_COMPARE(w.MFileList->lineCount(), std::int64_t(kMerged.size()));
    w.WatchKey1->trigger();
    step(w);
    f.folder.write("b.log", "2026-12-16 09:00:05 new b\n");
    step(w);
    step(w);
    QTRY_COMPARE(rowsOf(w.MFileList), QStringList({"2026-12-16 09:00:01 a1", "2026-12-16 09:00:03 c1",
                                                   "2026-12-16 09:00:04 a2", "  a2 trace", "2026-12-16 09:00:05 new b"}));
}

void TestMerged::closingATabTakesItsLinesOut()
{
    WindowFixture f;
    TFmSkarvel& w = mergeThree(f);
    QTRY_COMPARE(w.MFileList->lineCount(), std::int64_t(kMerged.size()));
    w.closeTab(0);
    QCOMPARE(w.Tabs1->count(), 3);
    QTRY_COMPARE(rowsOf(w.Tabs1->current().view),
             QStringList({"b0 without a time", "2026-12-16 09:00:02 b1", "2026-12-16 09:00:03 c1", "2026-12-16 09:00:04 b2"}));
}

namespace {

// Holds every build of a merged view's order on its worker until released (at the latest when
// this goes, before the window does).
class HeldBuilds {
public:
    explicit HeldBuilds(mergedview::MergedView& merged)
    {
        merged.setLimits({.beforeBuild = [gate = gate_.get_future().share()] { gate.wait(); }});
    }
    ~HeldBuilds() { release(); }
    void release()
    {
        if (!released_)
            gate_.set_value();
        released_ = true;
    }

private:
    std::promise<void> gate_;
    bool released_ = false;
};

// While b.log is merged again: the rows of its old lines read as gone, the others as before.
QStringList withBGone()
{
    QStringList rows = kMerged;
    for (QString& row : rows)
        if (row.contains(" b") || row.startsWith('b'))
            row = "[line no longer in the log]";
    return rows;
}

// b.log rewritten shorter, so that watching lists it again, while the merged tab's builds are held.
void relistB(WindowFixture& f, TFmSkarvel& w, mergedview::MergedView& merged, const std::string& b)
{
    w.WatchKey1->trigger();
    step(w);
    f.folder.write("b.log", b);
    step(w);
    step(w);
    QTRY_VERIFY(merged.isStale(1));
    QVERIFY(merged.isMerging());
    QCOMPARE(rowsOf(w.MFileList), withBGone());
}

} // namespace

void TestMerged::aLogRelistedDuringARebuildIsMergedAgain()
{
    WindowFixture f;
    TFmSkarvel& w = mergeThree(f);
    QTRY_COMPARE(rowsOf(w.MFileList), kMerged);
    mergedview::MergedView& merged = *w.Tabs1->current().merged;
    HeldBuilds held(merged);
    const std::string b = "2026-12-16 09:00:05 new b\n";
    relistB(f, w, merged, b);
    // c is listed again while b's rebuild is held: both leave, and both come back.
    const std::string c = "2026-12-16 09:00:00 new c\n";
    f.folder.write("c.log", c);
    step(w);
    step(w);
    QTRY_VERIFY(merged.isStale(2));
    held.release();
    QTRY_VERIFY(!merged.isMerging() && !merged.isStale(1) && !merged.isStale(2));
    QStringList expected;
    for (const Row& r : referenceOf({kA, b, c}))
        expected << r.text;
    QTRY_COMPARE(rowsOf(w.MFileList), expected);
    w.WatchKey1->trigger();
}

void TestMerged::aTabClosedDuringARebuildLeavesTheMerge()
{
    WindowFixture f;
    TFmSkarvel& w = mergeThree(f);
    QTRY_COMPARE(rowsOf(w.MFileList), kMerged);
    mergedview::MergedView& merged = *w.Tabs1->current().merged;
    HeldBuilds held(merged);
    const std::string b = "2026-12-16 09:00:05 new b\n";
    relistB(f, w, merged, b);
    w.closeTab(2); // c.log
    QCOMPARE(w.Tabs1->count(), 3);
    QVERIFY(merged.isStale(2));
    held.release();
    QTRY_VERIFY(!merged.isMerging() && merged.rows().isDropped(2));
    QStringList expected;
    for (const Row& r : referenceOf({kA, b}))
        expected << r.text;
    QTRY_COMPARE(rowsOf(w.MFileList), expected);
    w.WatchKey1->trigger();
}

void TestMerged::lineNumbersAreTheOwnLogs()
{
    WindowFixture f;
    TFmSkarvel& w = mergeThree(f);
    QTRY_COMPARE(w.MFileList->lineCount(), std::int64_t(kMerged.size()));
    w.LineNumbers1->setChecked(true);
    QVERIFY(w.Gutter1->isShown());
    std::vector<std::int64_t> numbers;
    for (std::int64_t row = 0; row < w.MFileList->lineCount(); ++row)
        numbers.push_back(w.MFileList->fileLineNumber(w.MFileList->lineAtRow(row)));
    QCOMPARE(numbers, (std::vector<std::int64_t>{1, 1, 2, 1, 2, 3, 3}));
    QTRY_VERIFY(w.Gutter1->isVisible());
}

void TestMerged::highlightRulesColourTheMergedRows()
{
    WindowFixture f;
    // The rules of a first start put errors on red.
    TFmSkarvel& w = mergeThree(f, kA, "2026-12-16 09:00:02 ERROR disk full\n", kC);
    QTRY_COMPARE(rowsOf(w.MFileList), QStringList({"2026-12-16 09:00:01 a1", "2026-12-16 09:00:02 ERROR disk full",
                                                   "2026-12-16 09:00:03 c1", "2026-12-16 09:00:04 a2", "  a2 trace"}));
    textlist::LogView* v = w.MFileList;
    QImage shot(v->viewport()->size(), QImage::Format_RGB32);
    v->viewport()->render(&shot);
    const int h = v->rowHeight();
    const QPoint right(shot.width() - 10, h / 2);
    const QColor plain = shot.pixel(right);
    const QColor error = shot.pixel(right + QPoint(0, h));
    QVERIFY(error != plain);
    QVERIFY(error.red() > error.green() && error.red() > error.blue());
    QCOMPARE(QColor(shot.pixel(right + QPoint(0, 2 * h))), plain);
}

void TestMerged::goToTimeSelectsTheMergedRow_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<std::int64_t>("row");
    QTest::newRow("a time of the last line's day") << "09:00:03" << std::int64_t(3);
    QTest::newRow("between two times") << "09:00:02" << std::int64_t(2);
    QTest::newRow("a date and time") << "2026-12-16 09:00:04" << std::int64_t(4);
    QTest::newRow("back from the last time") << "-2s" << std::int64_t(2);
    QTest::newRow("before every time") << "08:00" << std::int64_t(1);
}

void TestMerged::goToTimeSelectsTheMergedRow()
{
    QFETCH(QString, typed);
    QFETCH(std::int64_t, row);
    WindowFixture f;
    TFmSkarvel& w = mergeThree(f);
    QTRY_COMPARE(w.MFileList->lineCount(), std::int64_t(kMerged.size()));
    QVERIFY(w.GoToTime1->isEnabled());
    tools::GoToTimeDialog dialog(w.MFileList, &w.currentLog().listing);
    QVERIFY(dialog.hint()->text().contains("09:00:01"));
    dialog.field()->setText(typed);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(w.MFileList->selection().begin().line, row);
}

void TestMerged::toolsOfOneLogAreOffInTheMergedTab()
{
    WindowFixture f;
    TFmSkarvel& w = mergeThree(f);
    QVERIFY(!w.GoToLine1->isEnabled());
    // Find, the filter and the timeline act on the merged rows.
    QVERIFY(w.Show1->actions().first()->isEnabled());
    QVERIFY(w.Timeline1->isEnabled());
    QVERIFY(!w.BtnClear->isEnabled());
    QVERIFY(!w.RBANSI->isEnabled());
    w.Tabs1->setCurrent(0);
    QVERIFY(w.GoToLine1->isEnabled());
    QVERIFY(w.Timeline1->isEnabled());
    QVERIFY(w.Show1->actions().first()->isEnabled());
    QVERIFY(w.BtnClear->isEnabled());
    QVERIFY(w.RBANSI->isEnabled());
}

void TestMerged::findWalksTheMatchingRowsInMergedOrder_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<bool>("names");
    QTest::newRow("a match in each log") << "[abc][12]$" << false << true << false;
    QTest::newRow("a line and its trace") << "A2" << false << false << false;
    QTest::newRow("match case") << "B" << true << false << false;
    QTest::newRow("ignoring case") << "B" << false << false << false;
    // The names leading the rows are not the lines' text: ^ is the line's start, and a name
    // that holds the pattern is not a match.
    QTest::newRow("log names shown") << "^2026-12-16 09:00:0[12]" << false << true << true;
    QTest::newRow("log names shown, in a name") << "b" << false << false << true;
}

void TestMerged::findWalksTheMatchingRowsInMergedOrder()
{
    QFETCH(QString, pattern);
    QFETCH(bool, matchCase);
    QFETCH(bool, regex);
    QFETCH(bool, names);
    WindowFixture f;
    TFmSkarvel& w = mergeThree(f);
    QTRY_COMPARE(w.MFileList->lineCount(), std::int64_t(kMerged.size()));
    if (names)
        w.LogNames1->trigger();
    const std::vector<Row> reference = referenceOf({kA, kB, kC});
    const std::vector<std::int64_t> expected = matchingRows(reference, pattern, matchCase, regex);
    findInMerged(w, pattern, matchCase, regex);
    QCOMPARE(w.Find1->matchCount(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        QCOMPARE(w.Find1->matchLine(i), expected[i]);
    if (expected.empty()) {
        QCOMPARE(w.Find1->bar()->status(), QString("No matches"));
        return;
    }
    // The first match is current; next walks the rows in order and wraps to the first.
    QTRY_VERIFY(w.Find1->current().has_value());
    QCOMPARE(w.Find1->bar()->status(), QString("1 of %1").arg(expected.size()));
    std::vector<std::int64_t> walked = walk(w, expected.size() + 1);
    std::vector<std::int64_t> wrapped = expected;
    wrapped.push_back(expected.front());
    QCOMPARE(walked, wrapped);
    // The current match is the selection; next has gone on to the match after the first.
    const auto& c = w.Find1->current();
    QCOMPARE(c->line, expected[1 % expected.size()]);
    QCOMPARE(w.MFileList->selectedText(), w.MFileList->lineText(c->line).mid(c->start, c->length));
    QVERIFY(c->start >= (names ? 7 : 0)); // "b.log  "
    QVERIFY(matches(w.MFileList->selectedText(), pattern, matchCase, regex));
    // The highlights mark the lines' own text only.
    std::vector<textlist::MarkedSpan> marks;
    for (std::int64_t row = 0; row < w.MFileList->lineCount(); ++row)
        w.MFileList->lineMarks()->marksOn(row, w.MFileList->lineText(row), marks);
    for (const textlist::MarkedSpan& m : marks)
        QVERIFY(m.start >= (names ? 7 : 0));
    // Previous goes back to the first, then wraps to the last.
    if (expected.size() > 1) {
        w.Find1->findPrevious();
        QCOMPARE(w.Find1->current()->line, expected.front());
    }
    w.Find1->findPrevious();
    QCOMPARE(w.Find1->current()->line, expected.back());
    QCOMPARE(w.Find1->bar()->status(), QString("Wrapped to the bottom · %1 of %1").arg(expected.size()));
}

void TestMerged::theFilterShowsTheMergedRowsThatMatch_data()
{
    QTest::addColumn<int>("show");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<int>("context");
    QTest::newRow("only matching") << int(search::Show::Matching) << "[abc][12]$" << true << 0;
    QTest::newRow("all but matching") << int(search::Show::NotMatching) << "[abc][12]$" << true << 0;
    QTest::newRow("only matching, plain") << int(search::Show::Matching) << "a2" << false << 0;
    QTest::newRow("a merged row around each match") << int(search::Show::Matching) << "c1|trace" << true << 1;
}

void TestMerged::theFilterShowsTheMergedRowsThatMatch()
{
    QFETCH(int, show);
    QFETCH(QString, pattern);
    QFETCH(bool, regex);
    QFETCH(int, context);
    WindowFixture f;
    TFmSkarvel& w = mergeThree(f);
    QTRY_COMPARE(w.MFileList->lineCount(), std::int64_t(kMerged.size()));
    w.LineNumbers1->setChecked(true);
    const std::vector<Row> reference = referenceOf({kA, kB, kC});
    // Context: the merged rows within `context` rows of a match.
    const std::vector<std::int64_t> matching = matchingRows(reference, pattern, false, regex, show == int(search::Show::Matching));
    std::vector<std::int64_t> shown;
    for (std::int64_t r = 0; r < static_cast<std::int64_t>(reference.size()); ++r)
        if (std::any_of(matching.begin(), matching.end(), [&](std::int64_t m) { return std::abs(m - r) <= context; }))
            shown.push_back(r);
    const std::vector<Row> expected = pick(reference, shown);
    findInMerged(w, pattern, false, regex);
    QVERIFY(w.Show1->actions().at(show)->isEnabled());
    w.Show1->actions().at(show)->trigger();
    if (context > 0) {
        QVERIFY(w.Find1->bar()->contextChoice()->isEnabled());
        w.Find1->bar()->contextChoice()->setValue(context);
    }
    QTRY_VERIFY(!w.Filter1->isComputing());
    QCOMPARE(shownRows(w.MFileList), expected);
    QCOMPARE(w.Find1->bar()->filterNote(), QString("%1 lines shown").arg(expected.size()));
    QStringList texts;
    for (const Row& r : expected)
        texts << r.text;
    QCOMPARE(copied(w), texts.join('\n'));
    // Showing all again gives every merged row.
    w.Show1->actions().at(0)->trigger();
    QCOMPARE(shownRows(w.MFileList), reference);
}

void TestMerged::linesMergedInWhileWatchingAreSearched_data()
{
    addTimingRows();
}

void TestMerged::linesMergedInWhileWatchingAreSearched()
{
    QFETCH(bool, onWorker);
    WindowFixture f;
    TFmSkarvel& w = mergeThree(f);
    QTRY_COMPARE(w.MFileList->lineCount(), std::int64_t(kMerged.size()));
    timeAppends(w, onWorker);
    const QString pattern = "[abc][0-9]$|late";
    findInMerged(w, pattern, false, true);
    w.Show1->actions().at(int(search::Show::Matching))->trigger();
    QTRY_VERIFY(!w.Filter1->isComputing());
    w.WatchKey1->trigger();
    step(w);
    // c's line lands among rows already shown; b's late line stays after b's last.
    const std::string a = std::string(kA) + "2026-12-16 09:00:06 a3\n";
    const std::string b = std::string(kB) + "2026-12-16 09:00:05 b3\n2026-12-16 09:00:02 b-late\n";
    const std::string c = std::string(kC) + "2026-12-16 09:00:03.500 c2\n";
    f.folder.append("a.log", "2026-12-16 09:00:06 a3\n");
    f.folder.append("c.log", "2026-12-16 09:00:03.500 c2\n");
    f.folder.append("b.log", "2026-12-16 09:00:05 b3\n2026-12-16 09:00:02 b-late\n");
    step(w);
    const std::vector<Row> reference = referenceOf({a, b, c});
    const std::vector<std::int64_t> expected = matchingRows(reference, pattern, false, true);
    QTRY_COMPARE(shownRows(w.MFileList), pick(reference, expected));
    QTRY_VERIFY(!w.Find1->isSearching() && !w.Filter1->isComputing());
    QCOMPARE(w.Find1->matchCount(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        QCOMPARE(w.Find1->matchLine(i), expected[i]);
    // Next walks the new matches among the old ones, in order.
    std::vector<std::int64_t> walked = walk(w, expected.size() + 1);
    const auto first = std::find(expected.begin(), expected.end(), walked.front());
    QVERIFY(first != expected.end());
    std::vector<std::int64_t> inOrder(first, expected.end());
    inOrder.insert(inOrder.end(), expected.begin(), first + 1);
    QCOMPARE(walked, inOrder);
    w.WatchKey1->trigger();
}

void TestMerged::aRelistedLogIsSearchedAgain()
{
    WindowFixture f;
    TFmSkarvel& w = mergeThree(f);
    QTRY_COMPARE(w.MFileList->lineCount(), std::int64_t(kMerged.size()));
    const QString pattern = "[abc][0-9]$";
    findInMerged(w, pattern, false, true);
    w.Show1->actions().at(int(search::Show::Matching))->trigger();
    QTRY_VERIFY(!w.Filter1->isComputing());
    w.WatchKey1->trigger();
    step(w);
    // b is truncated and rewritten: its old matches leave, its new one comes, a's and c's stay.
    const std::string b = "2026-12-16 09:00:05 new b9\n";
    f.folder.write("b.log", b);
    step(w);
    step(w);
    const std::vector<Row> reference = referenceOf({kA, b, kC});
    const std::vector<std::int64_t> expected = matchingRows(reference, pattern, false, true);
    QTRY_COMPARE(shownRows(w.MFileList), pick(reference, expected));
    QTRY_VERIFY(!w.Find1->isSearching() && !w.Filter1->isComputing());
    QCOMPARE(w.Find1->matchCount(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        QCOMPARE(w.Find1->matchLine(i), expected[i]);
    w.WatchKey1->trigger();
}

void TestMerged::aFilteredViewScrolledUpKeepsItsLine()
{
    WindowFixture f;
    std::string a;
    std::string b;
    for (int i = 10; i < 50; ++i) {
        a += "2026-12-16 09:00:" + std::to_string(i) + " a" + std::to_string(i) + "\n";
        b += "2026-12-16 09:00:" + std::to_string(i) + " b" + std::to_string(i) + "\n  b trace\n";
    }
    TFmSkarvel& w = mergeThree(f, a, b, "2026-12-16 09:00:15 c1\n");
    textlist::LogView* v = w.MFileList;
    QTRY_COMPARE(v->lineCount(), std::int64_t(121));
    findInMerged(w, "[abc][0-9]+$|early|late", false, true);
    w.Show1->actions().at(int(search::Show::Matching))->trigger();
    QTRY_VERIFY(!w.Filter1->isComputing());
    QCOMPARE(v->rowCount(), std::int64_t(81));
    w.Find1->close();
    w.WatchKey1->trigger();
    step(w);
    v->scrollToRow(20);
    const std::int64_t row = v->topRow();
    const QString top = v->lineText(v->lineAtRow(row));
    v->selectRange({v->lineAtRow(row), 0}, {v->lineAtRow(row), textlist::TextPoint::kLineEnd});
    // A matching line lands before the top row (c lags behind), others after it.
    f.folder.append("c.log", "2026-12-16 09:00:16 early\n  c trace\n2026-12-16 09:00:59 late\n");
    f.folder.append("a.log", "2026-12-16 09:00:55 a55\n");
    step(w);
    QTRY_COMPARE(v->rowCount(), std::int64_t(84));
    QTRY_VERIFY(!w.Filter1->isComputing());
    QCOMPARE(v->lineText(v->lineAtRow(v->topRow())), top);
    QCOMPARE(v->topRow(), row + 1);
    QCOMPARE(v->selectedText(), top);
    // A view at the end follows it.
    v->scrollToEnd();
    f.folder.append("b.log", "2026-12-16 09:01:00 b60\n");
    step(w);
    QTRY_COMPARE(v->rowCount(), std::int64_t(85));
    QTRY_VERIFY(v->showsEnd());
    QCOMPARE(v->lineText(v->lineAtRow(v->rowCount() - 1)), QString("2026-12-16 09:01:00 b60"));
    w.WatchKey1->trigger();
}

void TestMerged::bigLogsAreSearchedInBlocksWithNoMatchMissedOrTwice()
{
    // Three logs of over a MiB each: each is searched in several blocks, reported as it goes,
    // while the merge is timed on workers.
    WindowFixture f;
    std::vector<std::string> logs(3);
    std::size_t expected = 0;
    for (int log = 0; log < 3; ++log) {
        std::string& text = logs[static_cast<std::size_t>(log)];
        for (int i = 0; i < 28000; ++i) {
            const int second = i * 3 + log;
            char line[96];
            std::snprintf(line, sizeof line, "2026-12-16 %02d:%02d:%02d log %d n=%d padding padding\n", second / 3600,
                          second / 60 % 60, second % 60, log, i);
            text += line;
            expected += QString(line).contains("=9") ? 1 : 0;
        }
    }
    QVERIFY(logs[0].size() > 1024 * 1024);
    TFmSkarvel& w = mergeThree(f, logs[0], logs[1], logs[2]);
    QTRY_VERIFY_WITH_TIMEOUT(w.MFileList->lineCount() == 3 * 28000 && !w.Tabs1->current().merged->isMerging(), 20000);
    findInMerged(w, "=9", false, false);
    w.Show1->actions().at(int(search::Show::Matching))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!w.Filter1->isComputing(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.Find1->isSearching(), 20000);
    QCOMPARE(w.Find1->matchCount(), expected);
    QCOMPARE(w.MFileList->rowCount(), std::int64_t(expected));
    for (std::size_t i = 0; i < expected; ++i) {
        const std::int64_t row = w.Find1->matchLine(i);
        QVERIFY(i == 0 || row > w.Find1->matchLine(i - 1));
        QCOMPARE(w.MFileList->lineAtRow(std::int64_t(i)), row);
        if (i % 97 == 0) // the text of a sample: reading every row would take long
            QVERIFY(w.MFileList->lineText(row).contains("=9"));
    }
}

QTEST_MAIN(TestMerged)
#include "tst_merged.moc"
