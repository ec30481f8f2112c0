#include "WindowFixture.h"
#include "tools/FindBar.h"
#include "tools/GoToTime.h"
#include "tools/LogFilter.h"
#include "tools/LogFind.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>
#include <functional>

// Edit > Go to time over a listed log: the line it selects for each form typed, what it refuses
// and says, a log whose times do not run in order read on a worker, a filtered list.
class TestGoToTime : public QObject {
    Q_OBJECT
private slots:
    void selectsTheFirstLineAtOrAfter_data();
    void selectsTheFirstLineAtOrAfter();
    void timesOutOfOrderAreReadFromTheStart();
    void cancelEndsTheRead();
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
    QVERIFY(!dialog.isScanning());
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
    QVERIFY(dialog.isScanning());
    QCOMPARE(dialog.note()->text(), QString("The log's times do not run in order: reading it for the first line at or "
                                            "after 2026-12-16 09:30:00…"));
    QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isScanning());
    QCOMPARE(view.selectedText(), eventLine(180, 9 * 3600 + 1800));

    // A time after every line of it: said so, the dialog stays.
    view.selectRange({0, 0}, {0, 0});
    tools::GoToTimeDialog again(&view, &f.window->currentLog().listing, kLocal);
    again.show();
    again.field()->setText("2026-12-17 00:00");
    again.accept();
    QTRY_VERIFY(!again.isScanning());
    QVERIFY(again.isVisible());
    QCOMPARE(again.note()->text(),
             QString("The log's times do not run in order, and no line is at or after 2026-12-17 00:00:00."));
}

void TestGoToTime::cancelEndsTheRead()
{
    WindowFixture f;
    f.showWithLog("joined.log", events(0, 20000, 9 * 3600) + events(20000, 360, 8 * 3600));
    textlist::LogView& view = *f.window->MFileList;
    tools::GoToTimeDialog dialog(&view, &f.window->currentLog().listing, kLocal);
    dialog.show();
    dialog.field()->setText("2026-12-16 12:00");
    dialog.accept();
    QVERIFY(dialog.isScanning());
    dialog.reject();
    QVERIFY(!dialog.isScanning());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Cancel waited for the read to end: a result it posted before is in the queue, and arrives now.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(view.selection().isEmpty());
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
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(view.selectedText(), eventLine(546, 9 * 3600 + 1860));

    // The last WARN is event 714, at 09:59:00; event 717 is at 09:59:30 and not shown.
    tools::GoToTimeDialog late(&view, &w.currentLog().listing, kLocal);
    late.show();
    late.field()->setText("09:59:30");
    late.accept();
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
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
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
