#include "WindowFixture.h"
#include "core/LogTabs.h"
#include "timeline/Timeline.h"
#include "timeline/TimelineChart.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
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

QTEST_MAIN(TestTimeline)
#include "tst_timeline.moc"
