#include "WindowFixture.h"
#include "core/LogTabs.h"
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
// bar's first line; lines appended while watching grow the chart; a tab switch shows the other
// log's timeline.
class TestTimeline : public QObject {
    Q_OBJECT
private slots:
    void takesItsHeightFromTheList();
    void clickingABarGoesToItsFirstLine();
    void appendedLinesAreCounted();
    void draggingSetsTheTimeFilter();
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

QTEST_MAIN(TestTimeline)
#include "tst_timeline.moc"
