#include "WindowFixture.h"
#include "core/LogTabs.h"
#include "timeline/MergedTimeline.h"
#include "timeline/Timeline.h"
#include "timeline/TimelineChart.h"
#include "tools/FindBar.h"
#include "tools/LogFilter.h"
#include "tools/LogFind.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

// View > Timeline over a listed log: off, the list keeps its place; on, the chart takes its
// height from the top of the list and shows the log's buckets; a click on a bar selects the
// bar's first line; a drag narrows the list to its time range (a second drag replaces one still
// looked for, Clear ends it); lines appended while watching grow the chart; a tab switch shows the other
// log's timeline. In the merged tab it counts the merged logs' lines (whatever their own tabs
// filter), a click selects the bar's first merged row, a drag narrows nothing, lines the logs
// append while watching are counted and a closed log's leave the count.
class TestTimeline : public QObject {
    Q_OBJECT
private slots:
    void takesItsHeightFromTheList();
    void clickingABarGoesToItsFirstLine();
    void appendedLinesAreCounted();
    void draggingSetsTheTimeFilter();
    void aSecondDragReplacesTheFirstAndClearEndsOne();
    void theMergedTabCountsEveryMergedLine();
    void mergedLinesAppendedWhileWatchingAreCounted();
    void eachTabShowsItsOwnTimeline();
};

namespace {

// count lines one a minute from 08:00 on; every seventh an ERROR.
std::string minutes(int first, int count)
{
    std::string out;
    for (int i = first; i < first + count; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "2026-12-16 %02d:%02d:30,000 %s event %d\n", 8 + i / 60, i % 60,
                      i % 7 == 0 ? "ERROR" : "INFO", i);
        out += line;
    }
    return out;
}

timeline::TimelineChart& chartOf(TFmSkarvel& w)
{
    return *w.TimelineChart1;
}

// Three logs merged into rows b0, a1, b1, c1, a2, a2 continued, b2 (b0 has no time and is not
// counted).
const char kA[] = "2026-12-16 09:00:01 a1\n"
                  "2026-12-16 09:00:04 ERROR a2\n"
                  "  a2 continued\n";
const char kB[] = "b0 without a time\n"
                  "2026-12-16 09:00:02 WARNING b1\n"
                  "2026-12-16 09:00:04 b2\n";
const char kC[] = "2026-12-16 09:00:03 ERROR c1\n";

// a.log, b.log and c.log in three tabs, merged with File > Merge open logs, View > Timeline on.
TFmSkarvel& mergeThree(WindowFixture& f)
{
    f.showWithLog("a.log", kA);
    TFmSkarvel& w = *f.window;
    w.openInNewTab(f.folder.write("b.log", kB));
    w.openInNewTab(f.folder.write("c.log", kC));
    w.Merge1->trigger();
    w.Timeline1->setChecked(true);
    return w;
}

void step(TFmSkarvel& w)
{
    w.CheckingTimerTimer();
    w.SystemTimerTimer();
}

// A bucket as the chart should show it: its lines, the errors and warnings among them (the
// first start's rules), and its first merged row.
struct Bar {
    std::int64_t lines;
    std::int64_t errors;
    std::int64_t warnings;
    std::int64_t firstRow;
};

void expectBars(const timeline::TimeBuckets& b, const std::vector<Bar>& bars)
{
    QCOMPARE(b.widthSeconds(), std::int64_t{1});
    QCOMPARE(b.bucketCount(), static_cast<int>(bars.size()));
    for (int i = 0; i < b.bucketCount(); ++i) {
        const Bar& bar = bars[static_cast<std::size_t>(i)];
        QCOMPARE(b.total(i), bar.lines);
        QCOMPARE(b.count(i, 1), bar.errors);
        QCOMPARE(b.count(i, 2), bar.warnings);
        QCOMPARE(b.firstLine(i), bar.firstRow);
    }
}

} // namespace

void TestTimeline::takesItsHeightFromTheList()
{
    WindowFixture f;
    f.showWithLog("app.log", "starting\n" + minutes(0, 90));
    TFmSkarvel& w = *f.window;
    const auto place = [&w](QWidget* widget) { return QRect(widget->mapTo(&w, QPoint(0, 0)), widget->size()); };
    const QRect before = place(w.MFileList);
    QVERIFY(!w.Timeline1->isChecked());
    QVERIFY(!chartOf(w).isVisible());
    w.Timeline1->setChecked(true);
    QTRY_VERIFY(chartOf(w).isVisible());
    QTRY_COMPARE(place(w.MFileList).top(), before.top() + timeline::TimelineChart::kHeight);
    QCOMPARE(place(w.MFileList).bottom(), before.bottom());
    QCOMPARE(place(&chartOf(w)), QRect(before.topLeft(), QSize(before.width(), timeline::TimelineChart::kHeight)));
    w.Timeline1->setChecked(false);
    QTRY_COMPARE(place(w.MFileList), before);
}

void TestTimeline::clickingABarGoesToItsFirstLine()
{
    WindowFixture f;
    f.showWithLog("app.log", "starting\n" + minutes(0, 90));
    TFmSkarvel& w = *f.window;
    w.Timeline1->setChecked(true);
    timeline::TimelineChart& chart = chartOf(w);
    QTRY_VERIFY(chart.timeline()->hasCounted());
    const timeline::TimeBuckets& b = chart.timeline()->buckets();
    // 90 minutes: 30-second buckets, one line in every second one, the banner carried by none.
    QCOMPARE(b.widthSeconds(), std::int64_t{30});
    QCOMPARE(b.lineTotal(), std::int64_t{90});
    const int bar = 2 * 45; // the line of minute 45, line 46 of the list
    QCOMPARE(b.firstLine(bar), std::int64_t{46});
    QCOMPARE(b.count(bar, 1), std::int64_t{0});
    QCOMPARE(b.count(2 * 42, 1), std::int64_t{1}); // an ERROR, counted under its rule
    QVERIFY(chart.describe(bar).contains("1 line"));
    QTest::mouseClick(&chart, Qt::LeftButton, {}, chart.barRect(bar).center());
    QCOMPARE(w.MFileList->selection().begin().line, std::int64_t{46});
    QVERIFY(w.MFileList->selectedText().endsWith("event 45"));
}

void TestTimeline::appendedLinesAreCounted()
{
    WindowFixture f;
    const std::string log = f.showWithLog("app.log", minutes(0, 30), 10, 10);
    TFmSkarvel& w = *f.window;
    w.Timeline1->setChecked(true);
    timeline::TimelineChart& chart = chartOf(w);
    QTRY_VERIFY(chart.timeline()->hasCounted());
    QCOMPARE(chart.timeline()->buckets().lineTotal(), std::int64_t{30});
    const int bars = chart.timeline()->buckets().bucketCount();
    w.BtnStart->click();
    f.folder.append("app.log", minutes(30, 5));
    QTRY_COMPARE(chart.timeline()->buckets().lineTotal(), std::int64_t{35});
    QVERIFY(chart.timeline()->buckets().bucketCount() > bars);
    QCOMPARE(chart.timeline()->buckets().firstLine(chart.timeline()->buckets().bucketCount() - 1), std::int64_t{34});
}

// Dragging across the bars of 08:10:30 to 08:15:30 narrows the list to those lines, together with the
// find bar's own filter; the entry it makes in the find bar removes it again.
void TestTimeline::draggingSetsTheTimeFilter()
{
    WindowFixture f;
    f.showWithLog("app.log", "starting\n" + minutes(0, 90));
    TFmSkarvel& w = *f.window;
    w.Timeline1->setChecked(true);
    timeline::TimelineChart& chart = chartOf(w);
    QTRY_VERIFY(chart.timeline()->hasCounted());
    textlist::LogView& view = *w.MFileList;
    QTest::mousePress(&chart, Qt::LeftButton, {}, chart.barRect(20).center());
    QTest::mouseMove(&chart, chart.barRect(25).center());
    QTest::mouseMove(&chart, chart.barRect(29).center());
    QTest::mouseRelease(&chart, Qt::LeftButton, {}, chart.barRect(29).center());
    tools::FindBar& bar = *w.Find1->bar();
    QTRY_VERIFY(bar.isVisible());
    QVERIFY(bar.timeEntry()->isVisible());
    QVERIFY2(bar.timeEntry()->text().startsWith(QString::fromUtf8("Time: 2026-12-16 08:10:30 \u2013 08:15:30")), qPrintable(bar.timeEntry()->text()));
    // Minutes 10 to 14: list lines 11 to 15.
    QCOMPARE(view.rowCount(), std::int64_t{5});
    QCOMPARE(view.lineAtRow(0), std::int64_t{11});
    QCOMPARE(view.lineAtRow(4), std::int64_t{15});
    QCOMPARE(bar.filterNote(), QString("5 lines shown"));
    // With the bar's filter: the one ERROR in the range (minute 14).
    bar.field()->setText("ERROR");
    w.Filter1->setShow(search::Show::Matching);
    QTRY_VERIFY(!w.Filter1->isComputing());
    QTRY_COMPARE(view.rowCount(), std::int64_t{1});
    QCOMPARE(view.lineAtRow(0), std::int64_t{15});
    // The timeline counts what the list shows.
    QTRY_COMPARE(chart.timeline()->buckets().lineTotal(), std::int64_t{1});
    bar.timeEntry()->click();
    QVERIFY(!bar.timeEntry()->isVisible());
    QVERIFY(!w.Filter1->hasTimeWindow());
    QCOMPARE(view.rowCount(), std::int64_t{13}); // minutes 0, 7, ..., 84
    QTRY_COMPARE(chart.timeline()->buckets().lineTotal(), std::int64_t{13});
    w.Filter1->setShow(search::Show::All);
    QCOMPARE(view.rowCount(), std::int64_t{91});
}

// The lines of a drag's range are looked for on a worker: a drag made while it looks replaces
// the one before, and Clear ends it, so that no range is applied to lines it was not found in.
void TestTimeline::aSecondDragReplacesTheFirstAndClearEndsOne()
{
    WindowFixture f;
    f.showWithLog("app.log", "starting\n" + minutes(0, 90));
    TFmSkarvel& w = *f.window;
    w.Timeline1->setChecked(true);
    timeline::TimelineChart& chart = chartOf(w);
    QTRY_VERIFY(chart.timeline()->hasCounted());
    timeline::TimelineModel& model = *chart.timeline();
    const timeline::TimeBuckets b = model.buckets();
    textlist::LogView& view = *w.MFileList;
    tools::FindBar& bar = *w.Find1->bar();

    model.filterTo(b.startMicros(20), b.startMicros(30));
    QTRY_VERIFY(w.Filter1->hasTimeWindow());
    const std::int64_t rows = view.rowCount();
    const std::int64_t first = view.lineAtRow(0);
    const QString entry = bar.timeEntry()->text();
    w.Filter1->clearTimeWindow();

    model.filterTo(b.startMicros(2), b.startMicros(6));
    QVERIFY(model.isNarrowing());
    model.filterTo(b.startMicros(20), b.startMicros(30));
    QTRY_VERIFY(!model.isNarrowing());
    QVERIFY(w.Filter1->hasTimeWindow());
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(bar.timeEntry()->text(), entry);
    QCOMPARE(view.rowCount(), rows);
    QCOMPARE(view.lineAtRow(0), first);

    w.Filter1->clearTimeWindow();
    model.filterTo(b.startMicros(20), b.startMicros(30));
    QVERIFY(model.isNarrowing());
    w.BtnClearClick();
    QVERIFY(!model.isNarrowing());
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents();
    QVERIFY(!w.Filter1->hasTimeWindow());
}

// The merged tab's chart counts the lines of all three logs by second and by rule, a log's own
// filter notwithstanding; a click on a bar selects its first merged row, a drag filters nothing.
void TestTimeline::theMergedTabCountsEveryMergedLine()
{
    WindowFixture f;
    TFmSkarvel& w = mergeThree(f);
    // a.log's own tab shows only its first line: the merged timeline still counts them all.
    w.Tabs1->at(0).filter->setTimeWindow(0, 1, "Time: 09:00:01");
    QVERIFY(w.Timeline1->isEnabled());
    timeline::TimelineChart& chart = chartOf(w);
    QTRY_VERIFY(chart.isVisible());
    QVERIFY(qobject_cast<timeline::MergedTimeline*>(chart.timeline()));
    QTRY_COMPARE(w.MFileList->lineCount(), std::int64_t{7});
    QTRY_VERIFY(chart.timeline()->hasCounted());
    QTRY_COMPARE(chart.timeline()->buckets().lineTotal(), std::int64_t{6});
    expectBars(chart.timeline()->buckets(), {{1, 0, 0, 1}, {1, 0, 1, 2}, {1, 1, 0, 3}, {3, 1, 0, 4}});
    QCOMPARE(chart.describe(3), QString::fromUtf8("2026-12-16 09:00:04 \u2013 09:00:05\n3 lines\nERROR, FATAL, CRITICAL: 1"));
    const struct {
        int bar;
        std::int64_t row;
        const char* text;
    } clicks[] = {{3, 4, "ERROR a2"}, {1, 2, "WARNING b1"}, {0, 1, "a1"}};
    for (const auto& c : clicks) {
        QTest::mouseClick(&chart, Qt::LeftButton, {}, chart.barRect(c.bar).center());
        QCOMPARE(w.MFileList->selection().begin().line, c.row);
        QVERIFY2(w.MFileList->selectedText().endsWith(c.text), qPrintable(w.MFileList->selectedText()));
    }
    QTest::mousePress(&chart, Qt::LeftButton, {}, chart.barRect(1).center());
    QTest::mouseMove(&chart, chart.barRect(3).center());
    QTest::mouseRelease(&chart, Qt::LeftButton, {}, chart.barRect(3).center());
    QCOMPARE(w.MFileList->lineCount(), std::int64_t{7});
    QCOMPARE(w.MFileList->selection().begin().line, std::int64_t{1});
    QVERIFY(!w.Find1->isOpen());
}

// Watching in the merged tab, lines appended to its logs grow the chart at the right; a log
// written anew is counted again; a log's tab closed, its lines leave the count and the first
// rows move up.
void TestTimeline::mergedLinesAppendedWhileWatchingAreCounted()
{
    WindowFixture f;
    TFmSkarvel& w = mergeThree(f);
    timeline::TimelineChart& chart = chartOf(w);
    QTRY_COMPARE(w.MFileList->lineCount(), std::int64_t{7});
    QTRY_COMPARE(chart.timeline()->buckets().lineTotal(), std::int64_t{6});
    w.WatchKey1->trigger();
    step(w);
    f.folder.append("a.log", "2026-12-16 09:00:06 a3\n");
    f.folder.append("c.log", "2026-12-16 09:00:05 WARNING c2\n");
    step(w);
    QTRY_COMPARE(w.MFileList->lineCount(), std::int64_t{9});
    QTRY_COMPARE(chart.timeline()->buckets().lineTotal(), std::int64_t{8});
    QTRY_COMPARE(chart.timeline()->buckets().firstLine(5), std::int64_t{8});
    expectBars(chart.timeline()->buckets(),
               {{1, 0, 0, 1}, {1, 0, 1, 2}, {1, 1, 0, 3}, {3, 1, 0, 4}, {1, 0, 1, 7}, {1, 0, 0, 8}});
    // b.log written anew: its count starts over, the others' stay.
    f.folder.write("b.log", "2026-12-16 09:00:05 ERROR new b\n");
    step(w);
    step(w);
    QTRY_COMPARE(w.MFileList->lineCount(), std::int64_t{7});
    QTRY_COMPARE(chart.timeline()->buckets().lineTotal(), std::int64_t{7});
    // Rows a1, c1, a2, a2 continued, new b, c2, a3 (at one time, b before c, in tab order).
    QTRY_COMPARE(chart.timeline()->buckets().firstLine(5), std::int64_t{6});
    expectBars(chart.timeline()->buckets(), {{1, 0, 0, 0}, {0, 0, 0, -1}, {1, 1, 0, 1}, {2, 1, 0, 2}, {2, 1, 1, 4}, {1, 0, 0, 6}});
    w.WatchKey1->trigger();
    w.closeTab(2); // c.log
    // Its lines leave the merge once the order without them is built on the worker.
    QTRY_COMPARE(w.MFileList->lineCount(), std::int64_t{5});
    QTRY_COMPARE(chart.timeline()->buckets().lineTotal(), std::int64_t{5});
    // Rows a1, a2, a2 continued, new b, a3.
    expectBars(chart.timeline()->buckets(), {{1, 0, 0, 0}, {0, 0, 0, -1}, {0, 0, 0, -1}, {2, 1, 0, 1}, {1, 1, 0, 3}, {1, 0, 0, 4}});
}

// A log's tab shows that log's timeline, the merged tab the merged one, each with its own counts.
void TestTimeline::eachTabShowsItsOwnTimeline()
{
    WindowFixture f;
    TFmSkarvel& w = mergeThree(f);
    timeline::TimelineChart& chart = chartOf(w);
    QTRY_COMPARE(chart.timeline()->buckets().lineTotal(), std::int64_t{6});
    const std::int64_t totals[] = {3, 2, 1};
    for (int tab = 0; tab < 3; ++tab) {
        w.Tabs1->setCurrent(tab);
        QVERIFY(chart.isVisible());
        QCOMPARE(chart.timeline(), w.Tabs1->at(tab).timeline);
        QVERIFY(qobject_cast<timeline::Timeline*>(chart.timeline()));
        QTRY_VERIFY(chart.timeline()->hasCounted());
        QCOMPARE(chart.timeline()->buckets().lineTotal(), totals[tab]);
        QCOMPARE(chart.timeline()->buckets().firstLine(0), tab == 1 ? std::int64_t{1} : std::int64_t{0});
    }
    w.Tabs1->setCurrent(3);
    QCOMPARE(chart.timeline(), w.Tabs1->at(3).timeline);
    QVERIFY(chart.isVisible());
    QTRY_VERIFY(chart.timeline()->hasCounted());
    QCOMPARE(chart.timeline()->buckets().lineTotal(), std::int64_t{6});
    QCOMPARE(chart.timeline()->buckets().firstLine(3), std::int64_t{4});
}

QTEST_MAIN(TestTimeline)
#include "tst_timeline.moc"
