/*
 * Drives the window's watch feature through its three states: idle, started and updating. A check
 * tick compares the file with the remembered sums and moves started to updating; an update tick
 * lists the new bytes and moves updating back to started. Tests that depend on the exact order of
 * these steps set both intervals to 999 ms and call the handlers themselves. The tests of live
 * following use 10 ms timers and wait with the QTRY macros, which keep the event loop turning.
 */
#include "WindowFixture.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QtTest>
#include <cstdio>

class TestWatching : public QObject {
    Q_OBJECT
private slots:
    void watchWithoutTargetSaysSo();
    void stateTable_data();
    void stateTable();
    void appendedLineArrivesWithRealTimers();
    void stopDropsThePendingDisplayAndStartCatchesUp();
    void slidersSetLabelsAndRunningTimers();
    void shortAppendToABigFileIsNoticed();
    void failingDisplayIsRetriedAndReportedOnce();
    void targetThatDisappearsIsSkippedAndRelistedWhenBack();
    void openWhileWatchingKeepsTimersOnTheNewTarget();
    void fastWriterIsFollowedExactly();
};

namespace {

QString windowTitleStatus(const TFmSkarvel& w)
{
    // Takes what follows the last separator, so "x : y : started" gives "started" even if an
    // earlier part holds the separator too.
    return w.windowTitle().section(" : ", -1);
}

// Delivers one timeout as the event loop would, through the window's guarded connection.
void tick(QTimer* timer)
{
    // The signal is emitted synchronously: slots connected directly have run when this returns,
    // whatever the timer's interval, so a test can look at the result on its next line.
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

} // namespace

void TestWatching::watchWithoutTargetSaysSo()
{
    WindowFixture f;
    TFmSkarvel& w = f.show();
    w.BtnStart->click();
    QCOMPARE(f.messages, QStringList({"Error: Log file not found"}));
    QCOMPARE(w.BtnStart->text(), QString("Watch"));
    QCOMPARE(follow::statusWord(w.currentLog().Status), QString("idle"));
    QVERIFY(!w.CheckingTimer->isActive());

    // A target that was configured but is gone counts as none.
    f.messages.clear();
    // This path is not empty but names no file, since nothing in the test writes gone.log.
    w.currentLog().TargetLog = f.folder.path("gone.log");
    w.BtnStart->click();
    QCOMPARE(f.messages, QStringList({"Error: Log file not found"}));
}

// Each row gives a starting status, whether the file grows, and one event. Only the update event
// in the updating status adds a line; a check merely notes the change, and a stop leaves it
// unlisted.
void TestWatching::stateTable_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("fileChanged");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("timersOn");
    QTest::addColumn<QString>("caption"); // status word shown after the event; "-" = not refreshed
    QTest::addColumn<int>("linesAfter");

    // The log starts with one line; "changed" appends a second before the event.
    QTest::newRow("idle, watch") << "idle" << "button" << false << "started" << "Stop" << true << "-" << 1;
    QTest::newRow("started, check, changed") << "started" << "check" << true << "updating" << "Stop" << true << "-" << 1;
    QTest::newRow("started, check, same") << "started" << "check" << false << "started" << "Stop" << true << "-" << 1;
    QTest::newRow("updating, check") << "updating" << "check" << false << "updating" << "Stop" << true << "-" << 1;
    // The title shows the status the tick found, not the one it leaves: it reads "updating" while
    // the status is already started. The next update tick brings the title level, as the row below
    // shows.
    QTest::newRow("updating, update") << "updating" << "update" << true << "started" << "Stop" << true << "updating" << 2;
    // The file has grown, but no check has noticed it yet, so the update tick lists nothing and
    // the count stays at 1.
    QTest::newRow("started, update") << "started" << "update" << true << "started" << "Stop" << true << "started" << 1;
    QTest::newRow("started, stop") << "started" << "button" << false << "idle" << "Watch" << false << "-" << 1;
    QTest::newRow("updating, stop") << "updating" << "button" << true << "idle" << "Watch" << false << "-" << 1;
}

void TestWatching::stateTable()
{
    QFETCH(QString, from);
    QFETCH(QString, event);
    QFETCH(bool, fileChanged);
    QFETCH(QString, to);
    QFETCH(QString, button);
    QFETCH(bool, timersOn);
    QFETCH(QString, caption);
    QFETCH(int, linesAfter);

    WindowFixture f;
    const std::string log = f.folder.write("w.log", std::string(4000, 'a') + "\n");
    f.writeSettings(log, 999, 999); // the real timers stay out of the way
    TFmSkarvel& w = f.show();
    if (from != "idle") {
        w.BtnStartClick();
        w.CheckingTimerTimer(); // the sums now match the file
        // Set directly, so the row's starting status does not hang on what the check above
        // decided. That check has to come before the append, or the sums would already include the
        // new line and "changed" would look like "same".
        w.currentLog().Status = from == "started" ? follow::WatchStatus::Started : follow::WatchStatus::Updating;
    }
    if (fileChanged)
        f.folder.append("w.log", std::string(100, 'b') + "\n");
    // Taken after the setup, so a "-" row tests the event alone.
    const QString titleBefore = w.windowTitle();

    if (event == "button")
        w.BtnStartClick();
    else if (event == "check")
        w.CheckingTimerTimer();
    else
        w.SystemTimerTimer();

    QCOMPARE(follow::statusWord(w.currentLog().Status), to);
    QCOMPARE(w.BtnStart->text(), button);
    QCOMPARE(w.CheckingTimer->isActive(), timersOn);
    QCOMPARE(w.SystemTimer->isActive(), timersOn);
    if (caption == "-")
        QCOMPARE(w.windowTitle(), titleBefore);
    else
        QCOMPARE(windowTitleStatus(w), caption);
    QCOMPARE(w.MFileList->lineCount(), linesAfter);
}

void TestWatching::appendedLineArrivesWithRealTimers()
{
    WindowFixture f;
    const std::string log = f.showWithLog("live.log", "start\n", 10, 10);
    TFmSkarvel& w = *f.window;
    w.BtnStart->click();
    // Starting leaves the title as it was; an update tick writes it. This wait therefore shows
    // that the timers really run before the file grows.
    QTRY_COMPARE(windowTitleStatus(w), QString("started"));
    f.folder.append("live.log", "appended by the writer\n");
    QTRY_COMPARE(f.lines(), QStringList({"start", "appended by the writer"}));
    // The tick that listed the line left "updating" in the title, so one more tick must pass
    // before this holds.
    QTRY_COMPARE(windowTitleStatus(w), QString("started"));
}

void TestWatching::stopDropsThePendingDisplayAndStartCatchesUp()
{
    WindowFixture f;
    const std::string log = f.showWithLog("s.log", "one\n", 999, 999);
    TFmSkarvel& w = *f.window;
    w.BtnStartClick();
    w.CheckingTimerTimer();
    f.folder.append("s.log", "two\n");
    w.CheckingTimerTimer();
    QCOMPARE(follow::statusWord(w.currentLog().Status), QString("updating"));
    w.BtnStartClick(); // Stop: the pending display is dropped
    QCOMPARE(follow::statusWord(w.currentLog().Status), QString("idle"));
    QCOMPARE(f.lines(), QStringList({"one"}));

    // Written while idle. One check and one update then bring in both "two" and "three", in order
    // and without repeating "one", because listing resumes where it last stopped.
    f.folder.append("s.log", "three\n");
    w.BtnStartClick();
    w.CheckingTimerTimer();
    w.SystemTimerTimer();
    QCOMPARE(f.lines(), QStringList({"one", "two", "three"}));
}

void TestWatching::slidersSetLabelsAndRunningTimers()
{
    WindowFixture f;
    const std::string log = f.showWithLog("s.log", "x\n");
    TFmSkarvel& w = *f.window;
    w.BtnStartClick();
    w.TBSpeed1->setValue(42);
    QCOMPARE(w.Label1->text(), QString("Chk:42ms"));
    QCOMPARE(w.CheckingSpeed, 42);
    QCOMPARE(w.CheckingTimer->interval(), 42);
    QVERIFY(w.CheckingTimer->isActive());
    // Values outside the limits end at the nearest one: 2000 becomes 999 here, and -3 becomes 10
    // below. Label, stored speed and timer interval must agree.
    w.TBSpeed2->setValue(2000);
    QCOMPARE(w.Label2->text(), QString("Upd:999ms"));
    QCOMPARE(w.UpdatingSpeed, 999);
    QCOMPARE(w.SystemTimer->interval(), 999);
    w.TBSpeed2->setValue(-3);
    QCOMPARE(w.Label2->text(), QString("Upd:10ms"));
    // The whole label shows, not cut at its first width.
    QVERIFY(w.Label2->width() >= w.Label2->fontMetrics().horizontalAdvance(w.Label2->text()));
}

void TestWatching::shortAppendToABigFileIsNoticed()
{
    WindowFixture f;
    const std::string log = f.showWithLog("big.log", std::string(100000, 'z') + "\n", 999, 999);
    TFmSkarvel& w = *f.window;
    w.BtnStartClick();
    // This check and update settle the sums and the status, so the "updating" seen later can come
    // only from the append.
    w.CheckingTimerTimer();
    w.SystemTimerTimer();
    QCOMPARE(follow::statusWord(w.currentLog().Status), QString("started"));
    f.folder.append("big.log", "OK\n"); // moves no sample word
    w.CheckingTimerTimer();
    QCOMPARE(follow::statusWord(w.currentLog().Status), QString("updating"));
    w.SystemTimerTimer();
    QCOMPARE(w.MFileList->lineText(1), QString("OK"));

    // A file of a few bytes sums to 0 whatever it holds.
    const std::string tiny = f.folder.write("tiny.log", "hi\n");
    // Only the path changes while the watch goes on. The next check and update must list the new
    // file from its start and drop the big file's lines, as the final comparison shows.
    w.currentLog().TargetLog = tiny;
    w.CheckingTimerTimer();
    w.SystemTimerTimer();
    f.folder.append("tiny.log", "bye\n");
    w.CheckingTimerTimer();
    QCOMPARE(follow::statusWord(w.currentLog().Status), QString("updating"));
    w.SystemTimerTimer();
    QCOMPARE(f.lines(), QStringList({"hi", "bye"}));
}

void TestWatching::failingDisplayIsRetriedAndReportedOnce()
{
    WindowFixture f;
    const std::string log = f.showWithLog("p.log", "one\n", 999, 999);
    TFmSkarvel& w = *f.window;
    w.BtnStartClick();
    f.folder.append("p.log", "two\n");
    w.CheckingTimerTimer();
    // Set after the check, so the status is already updating and just the display fails. Paths
    // other than this log get 0 and open normally.
    platform::setOpenFault([log](const std::string& p) { return p == log ? EACCES : 0; });
    // While the report is open, ticks go on (its box runs the event loop) and fail again.
    int nested = 0;
    f.onMessage = [&] {
        for (; nested < 3; ++nested)
            tick(w.SystemTimer);
    };
    tick(w.SystemTimer);
    // Four ticks have failed by now, the outer one and three nested, yet there is a single
    // message.
    QCOMPARE(nested, 3);
    QCOMPARE(f.messages.size(), 1);
    QVERIFY(f.messages[0].contains("Permission denied"));
    QVERIFY(f.messages[0].contains(QString::fromStdString(log)));
    QCOMPARE(follow::statusWord(w.currentLog().Status), QString("updating")); // the next update tick tries again

    // Without the callback, later reports no longer set off nested ticks.
    f.onMessage = {};
    tick(w.SystemTimer); // the same fault goes on: not reported at every tick
    QCOMPARE(f.messages.size(), 1);

    platform::setOpenFault({});
    // No new check is needed: the status stayed at updating through the failures, so this tick
    // lists "two" at once.
    tick(w.SystemTimer);
    QCOMPARE(f.lines(), QStringList({"one", "two"}));
    QCOMPARE(follow::statusWord(w.currentLog().Status), QString("started"));

    // After a success the same fault is news again.
    f.folder.append("p.log", "three\n");
    w.CheckingTimerTimer();
    platform::setOpenFault([log](const std::string& p) { return p == log ? EACCES : 0; });
    tick(w.SystemTimer);
    QCOMPARE(f.messages.size(), 2);
}

void TestWatching::targetThatDisappearsIsSkippedAndRelistedWhenBack()
{
    WindowFixture f;
    const std::string log = f.showWithLog("d.log", "before\n", 999, 999);
    TFmSkarvel& w = *f.window;
    w.BtnStartClick();
    std::remove(log.c_str());
    w.CheckingTimerTimer();
    // Forced, so that the update tick is the one to meet the missing file. Unlike a refused open,
    // this gives no message, and the status returns to started.
    w.currentLog().Status = follow::WatchStatus::Updating;
    w.SystemTimerTimer();
    QVERIFY(f.messages.isEmpty());
    QCOMPARE(follow::statusWord(w.currentLog().Status), QString("started"));
    // The new file may well get the old one's inode number; it is listed anew all the same.
    f.folder.write("d.log", "after 1\nafter 2\n");
    w.CheckingTimerTimer();
    w.SystemTimerTimer();
    QCOMPARE(f.lines(), QStringList({"after 1", "after 2"}));
}

void TestWatching::openWhileWatchingKeepsTimersOnTheNewTarget()
{
    WindowFixture f;
    const std::string a = f.folder.write("a.log", "a\n");
    const std::string b = f.folder.write("b.log", "b\n");
    f.writeSettings(a, 10, 10);
    TFmSkarvel& w = f.show();
    w.BtnStart->click();
    f.dialogAnswer = QString::fromStdString(b);
    w.Open1Click();
    // Opening another file neither stops the timers nor leaves the started status, so no second
    // click on the button is needed.
    QVERIFY(w.CheckingTimer->isActive());
    QCOMPARE(follow::statusWord(w.currentLog().Status), QString("started"));
    f.folder.append("b.log", "b2\n");
    QTRY_COMPARE(f.lines(), QStringList({"b", "b2"}));
}

void TestWatching::fastWriterIsFollowedExactly()
{
    WindowFixture f;
    const std::string log = f.showWithLog("fast.log", "", 10, 10);
    TFmSkarvel& w = *f.window;
    w.BtnStart->click();

    QProcess writer;
    writer.start(LOG_WRITER, {QString::fromStdString(log), "lines", "100000", "3"});
    QVERIFY(writer.waitForStarted());
    // Waiting this way runs the event loop, so the window goes on following while the other
    // process writes. A blocking wait would hold the timers back until the writer had ended.
    QTRY_VERIFY_WITH_TIMEOUT(writer.state() == QProcess::NotRunning, 20000);
    // Output that is not a number converts to 0, which the next check rejects.
    const long written = writer.readAllStandardOutput().trimmed().toLong();
    QVERIFY(written > 100000);
    // Read after the writer has ended, so the size is final and the read position can be awaited
    // against it.
    const std::int64_t size = static_cast<std::int64_t>(TestFolder::read(log).size());
    QTRY_COMPARE_WITH_TIMEOUT(w.currentLog().listed.ReadPos, size, 10000);
    QCOMPARE(w.MFileList->lineCount(), written);
    char expected[128];
    for (long i = 0; i < written; ++i) {
        std::snprintf(expected, sizeof expected, "line %08ld of the fast writer, padded to look like a log", i + 1);
        if (w.MFileList->lineText(i) != QLatin1String(expected))
            QFAIL(qPrintable(QString("line %1 is \"%2\"").arg(i).arg(w.MFileList->lineText(i))));
    }
}

QTEST_MAIN(TestWatching)
#include "tst_watching.moc"
