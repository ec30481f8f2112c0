#include "WindowFixture.h"
#include "tools/FindBar.h"
#include "follow/Listing.h"
#include "tools/GoToTime.h"
#include "tools/GoToTimeSearch.h"
#include "tools/LogFilter.h"
#include "tools/LogFind.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>
#include <functional>
#include <optional>
#include <vector>

// Edit > Go to time over a listed log: the line it selects for each form typed, what it refuses
// and says; the line a worker finds against a slow reference over logs whose times are sparse,
// missing, out of order, only at the ends or after an untimed head; a log whose times do not run
// in order read from its start; a search ended by Cancel, by Clear, by a second OK; a filtered
// list.
class TestGoToTime : public QObject {
    Q_OBJECT
private slots:
    void selectsTheFirstLineAtOrAfter_data();
    void selectsTheFirstLineAtOrAfter();
    void lineFoundIsTheReferenceLine_data();
    void lineFoundIsTheReferenceLine();
    void timesOutOfOrderAreReadFromTheStart();
    void cancelEndsTheSearch();
    void cancelledWorkerFindsNothing();
    void clearDuringTheSearchEndsIt();
    void secondOkReplacesTheSearch();
    void filteredListGoesToTheShownLineAfter();
    void appendedLinesMoveTheLastTime();
    void entryIsInTheEditMenu();
};

namespace {

// Local time is UTC+1 in these tests; the log's times have no zone, so they are local too.
constexpr std::int32_t kLocal = 3600;

std::string clock(int seconds)
{
    char out[16];
    std::snprintf(out, sizeof out, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return out;
}

// "2026-12-16 08:00:00,000 INFO event 0", every 10 s from 08:00:00 on, every seventh a WARN;
// each fiftieth followed by a stack trace of two untimed lines.
std::string events(int first, int count, int fromSecond = 8 * 3600)
{
    std::string out;
    for (int i = first; i < first + count; ++i) {
        out += "2026-12-16 " + clock(fromSecond + 10 * (i - first)) + ",000 " + (i % 7 == 0 ? "WARN" : "INFO") +
               " event " + std::to_string(i) + "\n";
        if (i % 50 == 0)
            out += "java.lang.IllegalStateException: event " + std::to_string(i) + "\n\tat App.run(App.java:12)\n";
    }
    return out;
}

QString eventLine(int i, int second)
{
    return QString::fromStdString("2026-12-16 " + clock(second) + ",000 " + (i % 7 == 0 ? "WARN" : "INFO") +
                                  " event " + std::to_string(i));
}

// Logs of kSparseLines lines in which few have a time, and each line's time as a second of the day
// (-1: none), for a slow reference. Runs of untimed lines longer than the worker reads between
// two looks at its cancel flag.
constexpr int kSparseLines = 12000;
enum class Shape { Sparse, None, OutOfOrder, AtTheEnds, UntimedHead };

struct SparseLog {
    std::string text;
    std::vector<int> seconds;
};

SparseLog sparseLog(Shape shape)
{
    SparseLog log;
    for (int i = 0; i < kSparseLines; ++i) {
        int second = -1;
        switch (shape) {
        case Shape::Sparse: // one line in 1000, a minute apart from 08:00
            second = i % 1000 == 0 ? 8 * 3600 + i / 1000 * 60 : -1;
            break;
        case Shape::None:
            break;
        case Shape::OutOfOrder: // one in 100; the second half an hour earlier than the first
            if (i % 100 == 0)
                second = (i < kSparseLines / 2 ? 9 * 3600 : 8 * 3600) + i % (kSparseLines / 2) / 100 * 30;
            break;
        case Shape::AtTheEnds:
            second = i == 0 ? 8 * 3600 : i == kSparseLines - 1 ? 10 * 3600 : -1;
            break;
        case Shape::UntimedHead: // 5000 lines without a time, then one in 50, 10 s apart
            second = i >= 5000 && i % 50 == 0 ? 8 * 3600 + (i - 5000) / 50 * 10 : -1;
            break;
        }
        log.seconds.push_back(second);
        log.text += second >= 0 ? "2026-12-16 " + clock(second) + ",000 INFO event " + std::to_string(i) + "\n"
                                : "\tat App.run(App.java:" + std::to_string(i) + ")\n";
    }
    return log;
}

// The first line whose own time is at or after second, read line by line.
std::optional<std::int64_t> reference(const SparseLog& log, int second)
{
    for (std::size_t i = 0; i < log.seconds.size(); ++i)
        if (log.seconds[i] >= second)
            return static_cast<std::int64_t>(i);
    return {};
}

} // namespace

void TestGoToTime::selectsTheFirstLineAtOrAfter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("selected"); // empty: refused
    QTest::addColumn<QString>("note");
    // Events 0..719 from 08:00:00 to 09:59:50, after a banner line without a time.
    QTest::newRow("time of day") << "09:30" << eventLine(540, 9 * 3600 + 1800) << "";
    QTest::newRow("with seconds, between lines") << "09:30:05" << eventLine(541, 9 * 3600 + 1810) << "";
    QTest::newRow("the last line") << "09:59:50" << eventLine(719, 9 * 3600 + 3590) << "";
    QTest::newRow("date and time") << "2026-12-16 08:00" << eventLine(0, 8 * 3600) << "";
    QTest::newRow("before the log") << "2026-12-15 12:00:00" << eventLine(0, 8 * 3600) << "";
    // Past a stack trace: the next timed line.
    QTest::newRow("after a stack trace") << "08:08:21" << eventLine(51, 8 * 3600 + 510) << "";
    QTest::newRow("back from the last line") << "-15m" << eventLine(629, 8 * 3600 + 6290) << "";
    QTest::newRow("hours back") << "-1h" << eventLine(359, 8 * 3600 + 3590) << "";
    QTest::newRow("after the last line")
        << "10:30" << ""
        << "No line is at or after 2026-12-16 10:30:00: the log's last time is 2026-12-16 09:59:50.";
    QTest::newRow("junk")
        << "half past nine" << ""
        << "Type a time of the day of the log's last line (09:30 or 09:30:15), a date and time (2026-12-16 "
           "09:30), or a time back from its last line (-30s, -15m, -2h, -1d).";
    QTest::newRow("nothing typed") << "" << ""
                                   << "Type a time of the day of the log's last line (09:30 or 09:30:15), a date and "
                                      "time (2026-12-16 09:30), or a time back from its last line (-30s, -15m, -2h, -1d).";
}

void TestGoToTime::selectsTheFirstLineAtOrAfter()
{
    QFETCH(QString, typed);
    QFETCH(QString, selected);
    QFETCH(QString, note);
    WindowFixture f;
    f.showWithLog("app.log", "application starting\n" + events(0, 720));
    textlist::LogView& view = *f.window->MFileList;
    tools::GoToTimeDialog dialog(&view, &f.window->currentLog().listing, kLocal);
    dialog.show();
    QCOMPARE(dialog.hint()->text(), QString("The log's times run from 2026-12-16 08:00:00 to 2026-12-16 09:59:50."));
    dialog.field()->setText(typed);
    dialog.accept();
    QTRY_VERIFY(!dialog.isLooking());
    if (selected.isEmpty()) {
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.note()->isVisible());
        QCOMPARE(dialog.note()->text(), note);
        QVERIFY(view.selection().isEmpty());
        return;
    }
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(view.selectedText(), selected);
    const std::int64_t line = view.selection().begin().line;
    QVERIFY(view.topLine() <= line);
    QVERIFY(line < view.topLine() + view.viewport()->height() / view.rowHeight());
}

void TestGoToTime::lineFoundIsTheReferenceLine_data()
{
    QTest::addColumn<int>("shape");
    QTest::newRow("one line in 1000 timed") << int(Shape::Sparse);
    QTest::newRow("no line timed") << int(Shape::None);
    QTest::newRow("out of order") << int(Shape::OutOfOrder);
    QTest::newRow("timed at the ends only") << int(Shape::AtTheEnds);
    QTest::newRow("untimed head") << int(Shape::UntimedHead);
}

// Times of the log's lines (a dozen of them, spread over it), a second before and after each, and
// times before and after them all: the dialog selects the reference's line, or refuses when there
// is none.
void TestGoToTime::lineFoundIsTheReferenceLine()
{
    QFETCH(int, shape);
    const SparseLog log = sparseLog(static_cast<Shape>(shape));
    WindowFixture f;
    f.showWithLog("sparse.log", log.text);
    textlist::LogView& view = *f.window->MFileList;
    std::vector<int> timed;
    for (const int second : log.seconds)
        if (second >= 0)
            timed.push_back(second);
    std::vector<int> tries {7 * 3600, 11 * 3600};
    const std::size_t stride = timed.size() / 12 + 1;
    for (std::size_t k = 0; k < timed.size(); k += stride)
        tries.insert(tries.end(), {timed[k] - 1, timed[k], timed[k] + 1});
    if (!timed.empty())
        tries.insert(tries.end(), {timed.back() - 1, timed.back(), timed.back() + 1});
    for (const int second : tries) {
        view.selectRange({0, 0}, {0, 0});
        tools::GoToTimeDialog dialog(&view, &f.window->currentLog().listing, kLocal);
        dialog.show();
        dialog.field()->setText(QString::fromStdString("2026-12-16 " + clock(second)));
        dialog.accept();
        QTRY_VERIFY(!dialog.isLooking());
        const std::optional<std::int64_t> line = reference(log, second);
        const QByteArray where = QByteArray::fromStdString(clock(second));
        if (!line) {
            QVERIFY2(dialog.isVisible() && dialog.note()->isVisible(), where.constData());
            QVERIFY2(view.selection().isEmpty(), where.constData());
            continue;
        }
        QVERIFY2(dialog.result() == QDialog::Accepted, where.constData());
        QCOMPARE(view.selection().begin().line, *line);
    }
}

// Two days' logs one after the other: 09:00 to 09:59 first, then 08:00 to 08:59. A binary search
// sees 08:xx past the middle and finds nothing at or after 09:30; the read from the start finds
// the 09:30 line of the first part.
void TestGoToTime::timesOutOfOrderAreReadFromTheStart()
{
    WindowFixture f;
    f.showWithLog("joined.log", events(0, 360, 9 * 3600) + events(360, 360, 8 * 3600));
    textlist::LogView& view = *f.window->MFileList;
    tools::GoToTimeDialog dialog(&view, &f.window->currentLog().listing, kLocal);
    dialog.show();
    dialog.field()->setText("09:30");
    dialog.accept();
    QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isLooking());
    // It said why it read the log from the start.
    QCOMPARE(dialog.note()->text(), QString("The log's times do not run in order: reading it for the first line at or "
                                            "after 2026-12-16 09:30:00…"));
    QCOMPARE(view.selectedText(), eventLine(180, 9 * 3600 + 1800));

    // A time after every line of it: said so, the dialog stays.
    view.selectRange({0, 0}, {0, 0});
    tools::GoToTimeDialog again(&view, &f.window->currentLog().listing, kLocal);
    again.show();
    again.field()->setText("2026-12-17 00:00");
    again.accept();
    QTRY_VERIFY(!again.isLooking());
    QVERIFY(again.isVisible());
    QCOMPARE(again.note()->text(),
             QString("The log's times do not run in order, and no line is at or after 2026-12-17 00:00:00."));
}

// Cancel while the worker looks: the dialog closes, and what the worker finds is never shown.
void TestGoToTime::cancelEndsTheSearch()
{
    WindowFixture f;
    f.showWithLog("joined.log", events(0, 20000, 9 * 3600) + events(20000, 360, 8 * 3600));
    textlist::LogView& view = *f.window->MFileList;
    tools::GoToTimeDialog dialog(&view, &f.window->currentLog().listing, kLocal);
    dialog.show();
    dialog.field()->setText("2026-12-16 12:00");
    dialog.accept();
    QVERIFY(dialog.isLooking()); // its result can come only through the event loop
    dialog.reject();
    QVERIFY(!dialog.isLooking());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // A result posted before the cancel is in the queue, and is dropped when it arrives.
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(view.selection().isEmpty());
}

// The worker's search over a log timed at its ends only, both ways: with its cancel flag set it
// stops inside the run of untimed lines and finds nothing; without, the last line.
void TestGoToTime::cancelledWorkerFindsNothing()
{
    WindowFixture f;
    f.showWithLog("ends.log", sparseLog(Shape::AtTheEnds).text);
    const lines::ListSnapshot snapshot = f.window->currentLog().listing.lines().snapshot();
    const merge::TimeContext context {0, kLocal};
    const std::int64_t nine = merge::resolveUserTime(merge::WallTime {2026, 12, 16, {9, 0, 0}}, {0, 0}, kLocal);
    for (const auto way : {tools::TimeSearchWay::Binary, tools::TimeSearchWay::FromStart}) {
        const std::atomic<bool> go {false};
        const std::atomic<bool> stop {true};
        const tools::TimesFound found = tools::findLinesAtOrAfter(snapshot, context, {nine}, way, go);
        QCOMPARE(found.lines, (std::vector<std::optional<std::int64_t>> {kSparseLines - 1}));
        QVERIFY(found.error.isEmpty());
        const tools::TimesFound cancelled = tools::findLinesAtOrAfter(snapshot, context, {nine}, way, stop);
        QVERIFY(cancelled.lines.empty());
        QVERIFY(cancelled.error.isEmpty());
    }
}

// Clear while the worker looks: the dialog stays, says the list was emptied, and selects nothing.
void TestGoToTime::clearDuringTheSearchEndsIt()
{
    WindowFixture f;
    const SparseLog log = sparseLog(Shape::Sparse);
    f.showWithLog("sparse.log", log.text);
    TFmSkarvel& w = *f.window;
    tools::GoToTimeDialog dialog(w.MFileList, &w.currentLog().listing, kLocal);
    dialog.show();
    dialog.field()->setText("2026-12-16 08:05:00");
    dialog.accept();
    QVERIFY(dialog.isLooking());
    w.BtnClearClick();
    QVERIFY(!dialog.isLooking());
    QCOMPARE(dialog.note()->text(), QString("The list was emptied while it was read: press OK to look again."));
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents();
    QVERIFY(dialog.isVisible());
    QVERIFY(w.MFileList->selection().isEmpty());
    QCOMPARE(dialog.hint()->text(), QString("The list is empty."));
}

// OK again while the worker looks for the first time typed: only the second is gone to.
void TestGoToTime::secondOkReplacesTheSearch()
{
    WindowFixture f;
    const SparseLog log = sparseLog(Shape::Sparse);
    f.showWithLog("sparse.log", log.text);
    textlist::LogView& view = *f.window->MFileList;
    tools::GoToTimeDialog dialog(&view, &f.window->currentLog().listing, kLocal);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.show();
    dialog.field()->setText("2026-12-16 08:02:00");
    dialog.accept();
    QVERIFY(dialog.isLooking());
    dialog.field()->setText("2026-12-16 08:09:30");
    dialog.accept();
    QTRY_COMPARE(accepted.count(), 1);
    QCOMPARE(view.selection().begin().line, *reference(log, 8 * 3600 + 9 * 60 + 30));
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(view.selection().begin().line, *reference(log, 8 * 3600 + 9 * 60 + 30));
}

// Only the WARN lines shown (every seventh): 09:30 is event 540, not shown; 546 is the next.
void TestGoToTime::filteredListGoesToTheShownLineAfter()
{
    WindowFixture f;
    f.showWithLog("app.log", "application starting\n" + events(0, 720));
    TFmSkarvel& w = *f.window;
    w.Find1->setDebounce(0);
    w.Filter1->setDebounce(0);
    w.Find1->open();
    w.Find1->bar()->field()->setText("WARN");
    w.Filter1->setShow(search::Show::Matching);
    QTRY_VERIFY(!w.Filter1->isComputing());
    textlist::LogView& view = *w.MFileList;
    tools::GoToTimeDialog dialog(&view, &w.currentLog().listing, kLocal);
    dialog.show();
    dialog.field()->setText("09:30");
    dialog.accept();
    QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(view.selectedText(), eventLine(546, 9 * 3600 + 1860));

    // The last WARN is event 714, at 09:59:00; event 717 is at 09:59:30 and not shown.
    tools::GoToTimeDialog late(&view, &w.currentLog().listing, kLocal);
    late.show();
    late.field()->setText("09:59:30");
    late.accept();
    QTRY_VERIFY(!late.isLooking());
    QVERIFY(late.isVisible());
    QCOMPARE(late.note()->text(), QString("The filter shows no line at or after 2026-12-16 09:59:30."));
    QCOMPARE(view.selectedText(), eventLine(546, 9 * 3600 + 1860));
}

// Lines appended while the dialog is open move the log's last time, which times back from it
// are counted from.
void TestGoToTime::appendedLinesMoveTheLastTime()
{
    WindowFixture f;
    f.showWithLog("app.log", events(0, 360));
    TFmSkarvel& w = *f.window;
    tools::GoToTimeDialog dialog(w.MFileList, &w.currentLog().listing, kLocal);
    dialog.show();
    QCOMPARE(dialog.hint()->text(), QString("The log's times run from 2026-12-16 08:00:00 to 2026-12-16 08:59:50."));
    f.folder.append("app.log", events(360, 360, 9 * 3600));
    w.PrintFileStrings(w.currentLog().TargetLog);
    dialog.field()->setText("-15m");
    dialog.accept();
    QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(w.MFileList->selectedText(), eventLine(629, 8 * 3600 + 6290));
    QCOMPARE(dialog.hint()->text(), QString("The log's times run from 2026-12-16 08:00:00 to 2026-12-16 09:59:50."));
}

// The Edit menu's entry opens the dialog over the window's list, in the process's own time zone
// (the log's times have none, so they are local time as the typed one is).
void TestGoToTime::entryIsInTheEditMenu()
{
    WindowFixture f;
    f.showWithLog("app.log", "application starting\n" + events(0, 720));
    TFmSkarvel& w = *f.window;
    QCOMPARE(w.GoToTime1->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
    QVERIFY(w.Edit1->actions().contains(w.GoToTime1));
    QString hint;
    std::function<void()> answer = [&] {
        auto* dialog = qobject_cast<tools::GoToTimeDialog*>(QApplication::activeModalWidget());
        if (!dialog) { // not shown yet
            QTimer::singleShot(10, answer);
            return;
        }
        hint = dialog->hint()->text();
        dialog->field()->setText("2026-12-16 09:30");
        dialog->accept();
    };
    QTimer::singleShot(0, answer);
    w.GoToTime1->trigger();
    QCOMPARE(hint, QString("The log's times run from 2026-12-16 08:00:00 to 2026-12-16 09:59:50."));
    QCOMPARE(w.MFileList->selectedText(), eventLine(540, 9 * 3600 + 1800));
}

QTEST_MAIN(TestGoToTime)
#include "tst_gototime.moc"
