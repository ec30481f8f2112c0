/*
 * Changes a log on disk in the ways real programs and systems do, and waits until the list shows
 * what the file holds. A check tick notices a change and a display tick lists it. Most tests start
 * from Watched, where both timers run; a few call CheckingTimerTimer() and SystemTimerTimer()
 * themselves, because there the order of ticks and file changes is the point. Failing opens and
 * reads come from fault functions set in the platform layer. Work may finish on a worker, so
 * results are usually awaited with the retrying macros.
 */
#include "WindowFixture.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include "textlist/LineText.h"
#include <QtTest>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// What a followed log goes through in real life (bursts, rotation, truncation, deletion,
// permissions, odd bytes), each watched with the real timers at 10 ms: the list ends up showing
// the file's lines, none lost, none twice.
class TestFaults : public QObject {
    Q_OBJECT
private slots:
    void burstLargerThanAReadBlock();
    void unfinishedLineAndSplitCharacterJoin();
    void truncatedToZeroThenAppended();
    void truncatedAndRegrownPastReadPos();
    void rewrittenInPlaceWithTheSameSize();
    void renamedAndRecreated();
    void deletedThenRecreated();
    void readPermissionRemovedWhileWatching();
    void readErrorWhileWatchingIsReportedOnceAndFollowingResumes();
    void changeSeenDuringALongDisplayStepGetsItsOwnStep();
    void rewrittenBehindTheListWhileWatching();
    void rewrittenBehindTheListWhileNotWatching();
    void pathReplacedByADirectory();
    void symbolicLinkRepointed();
    void sparseFilePastFourGibibytes();
    void hugeLineAndNulBytesStayBounded();
    void invalidUtf8InUtf8Mode();
    void severalRotationsWithinOneInterval();
    void dataWrittenBeforeTheFirstCheckIsShown();
    void settingsFileInAnyState_data();
    void settingsFileInAnyState();
};

namespace {

// A window watching "app.log" (with the given first contents) at 10 ms / 10 ms.
struct Watched : WindowFixture {
    // The log and the settings must be on disk before show(), which starts from them, and the
    // watch starts last. When the constructor returns the watch is on, but the first lines may not
    // be listed yet, so the tests wait for them before touching the file.
    explicit Watched(const std::string& contents = "", bool utf8 = false)
    {
        settings::Settings s;
        s.TargetLog = folder.write("app.log", contents);
        s.CheckingSpeed = 10;
        s.UpdatingSpeed = 10;
        s.encoding = utf8 ? platform::Encoding::Utf8 : platform::Encoding::Ansi;
        log = s.TargetLog;
        writeSettings(s);
        show();
        window->BtnStart->click();
    }
    // The full path of app.log, for the system calls that do not go through the test folder.
    std::string log;
};

// The lines as the list should show them; numberedBytes() with the same range makes the matching
// file contents.
QStringList numbered(int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << QString("line %1").arg(i);
    return out;
}

std::string numberedBytes(int from, int to, const char* end = "\n")
{
    std::string out;
    for (int i = from; i <= to; ++i)
        out += "line " + std::to_string(i) + end;
    return out;
}

} // namespace

void TestFaults::burstLargerThanAReadBlock()
{
    Watched w(numberedBytes(1, 10));
    QTRY_COMPARE(w.lines(), numbered(1, 10));
    w.folder.append("app.log", numberedBytes(11, 300000, "\r\n")); // about 4 MB in one write
    // Waits on the cheap line count first and compares all 300,000 texts just once, after
    // everything has arrived.
    QTRY_COMPARE_WITH_TIMEOUT(w.window->MFileList->lineCount(), 300000, 10000);
    QCOMPARE(w.lines(), numbered(1, 300000));
}

void TestFaults::unfinishedLineAndSplitCharacterJoin()
{
    Watched w("", true);
    w.folder.append("app.log", "abc");
    QTRY_COMPARE(w.lines(), QStringList({"abc"}));
    w.folder.append("app.log", "def\xD0");
    // 3 bytes of "abc" and 4 of "def\xD0" make 7: the half character has been read, yet the list
    // must not show it.
    QTRY_COMPARE(w.window->currentLog().listed.ReadPos, 7);
    QTRY_COMPARE(w.lines(), QStringList({"abcdef"}));
    // 0xBF completes the character begun by 0xD0, and the line break ends the line that was
    // started two writes earlier. Nothing may begin a new line in between.
    w.folder.append("app.log", "\xBF\r\nnext\n");
    QTRY_COMPARE(w.lines(), QStringList({QString::fromUtf8("abcdefп"), "next"}));
}

void TestFaults::truncatedToZeroThenAppended()
{
    Watched w(numberedBytes(1, 50));
    QTRY_COMPARE(w.lines(), numbered(1, 50));
    ::truncate(w.log.c_str(), 0); // as copytruncate or "> file" do
    w.folder.append("app.log", "fresh start\n");
    QTRY_COMPARE(w.lines(), QStringList({"fresh start"}));
}

void TestFaults::truncatedAndRegrownPastReadPos()
{
    Watched w(numberedBytes(1, 5));
    QTRY_COMPARE(w.lines(), numbered(1, 5));
    // With the timer running, a tick could see the empty file between the two calls, which is the
    // case of the test above. Here the file grows from 35 bytes to 189, so its size alone looks
    // like an ordinary append.
    w.window->CheckingTimer->stop(); // both changes land between two ticks
    ::truncate(w.log.c_str(), 0);
    w.folder.append("app.log", numberedBytes(100, 120));
    w.window->CheckingTimer->start();
    QTRY_COMPARE(w.lines(), numbered(100, 120));
}

void TestFaults::rewrittenInPlaceWithTheSameSize()
{
    Watched w("version one\n");
    QTRY_COMPARE(w.lines(), QStringList({"version one"}));
    const int fd = ::open(w.log.c_str(), O_WRONLY);
    // Writes the same 12 bytes' worth over the old text without truncating, so neither the file
    // nor its size changes; only the bytes already read do.
    QCOMPARE(::pwrite(fd, "VERSION TWO\n", 12, 0), 12);
    ::close(fd);
    // Makes the file grow. Reading on from the old position would add this line and leave "version
    // one" standing above it.
    w.folder.append("app.log", "then more\n");
    QTRY_COMPARE(w.lines(), QStringList({"VERSION TWO", "then more"}));
}

void TestFaults::renamedAndRecreated()
{
    Watched w(numberedBytes(1, 3));
    QTRY_COMPARE(w.lines(), numbered(1, 3));
    std::rename(w.log.c_str(), w.folder.path("app.log.1").c_str());
    w.folder.write("app.log", numberedBytes(1, 2)); // smaller than before, then larger
    // The new file passes the old one's 21 bytes, reaching 63. Reading on from the old position
    // would skip its first three lines, so it has to be listed from its start.
    w.folder.append("app.log", numberedBytes(3, 9));
    QTRY_COMPARE(w.lines(), numbered(1, 9));
}

void TestFaults::deletedThenRecreated()
{
    Watched w(numberedBytes(1, 3));
    QTRY_COMPARE(w.lines(), numbered(1, 3));
    std::remove(w.log.c_str());
    QVERIFY(w.waitTicks(10)); // ten ticks of each timer with no file
    // A missing file is an ordinary pause in a rotation: no message, and the watch stays on, ready
    // for the file to return.
    QVERIFY(w.messages.isEmpty());
    QCOMPARE(follow::statusWord(w.window->currentLog().Status), QString("started"));
    w.folder.write("app.log", "back again\nand more\n"); // may well get the same inode
    QTRY_COMPARE(w.lines(), QStringList({"back again", "and more"}));
}

void TestFaults::readPermissionRemovedWhileWatching()
{
    Watched w(numberedBytes(1, 3));
    QTRY_COMPARE(w.lines(), numbered(1, 3));
    const std::string log = w.log;
    // The function gives the error for one path and 0 for the others, which lets those opens go
    // ahead. It stays in force until it is replaced.
    platform::setOpenFault([log](const std::string& p) { return p == log ? EACCES : 0; });
    w.folder.append("app.log", numberedBytes(4, 5));
    QTRY_COMPARE(w.messages.size(), 1);
    QVERIFY(w.waitTicks(15));
    QCOMPARE(w.messages.size(), 1); // one report of a fault that persists, not one per tick
    QVERIFY(w.messages[0].contains(QString::fromStdString(log)));
    QVERIFY(w.messages[0].contains("Permission denied"));
    platform::setOpenFault({});
    QTRY_COMPARE(w.lines(), numbered(1, 5));
    w.folder.append("app.log", numberedBytes(6, 6));
    QTRY_COMPARE(w.lines(), numbered(1, 6));
    // Getting over the fault is not reported either; the one message is still from its start.
    QCOMPARE(w.messages.size(), 1);
}

void TestFaults::readErrorWhileWatchingIsReportedOnceAndFollowingResumes()
{
    Watched w(numberedBytes(1, 3));
    QTRY_COMPARE(w.lines(), numbered(1, 3));
    const std::string log = w.log;
    // Here the open succeeds and the read fails, which is a different path through the listing
    // than a refused open.
    platform::setReadFault([log](const std::string& p, std::int64_t) { return p == log ? EIO : 0; });
    w.folder.append("app.log", numberedBytes(4, 5));
    QTRY_COMPARE(w.messages.size(), 1);
    QVERIFY(w.waitTicks(10));
    QCOMPARE(w.messages.size(), 1); // one report of a fault that persists, not one per tick
    QVERIFY(w.messages[0].contains("Input/output error"));
    // A failed read must also end the listing; if it stayed marked as running, later steps would
    // keep waiting for it.
    QVERIFY(!w.window->currentLog().listing.isListing());
    w.window->BtnClearClick(); // the list still answers while reads fail
    QCOMPARE(w.window->MFileList->lineCount(), 0);
    platform::setReadFault({});
    QTRY_COMPARE(w.lines(), numbered(4, 5));
    w.folder.append("app.log", numberedBytes(6, 6));
    QTRY_COMPARE(w.lines(), numbered(4, 6));
}

void TestFaults::changeSeenDuringALongDisplayStepGetsItsOwnStep()
{
    // The ticks are driven by hand: the step lists 3 MB on the worker, held there; a check tick
    // runs meanwhile and sees a last line the step will not read.
    WindowFixture f;
    f.showWithLog("app.log", "first\n");
    TFmSkarvel& w = *f.window;
    // Holds the worker until open() is called, so the step below is sure to be still running while
    // the other ticks come in.
    ListingGate gate;
    f.folder.append("app.log", numberedBytes(1, 200000));
    // Puts the log into the state in which the next display tick lists it, without a check tick
    // first.
    w.currentLog().Status = follow::WatchStatus::Updating;
    w.SystemTimerTimer();
    QVERIFY(w.currentLog().listing.isListing());
    // Written after the step has begun, so it belongs to the next one.
    f.folder.append("app.log", "last\n");
    w.CheckingTimerTimer();
    w.SystemTimerTimer(); // waits for the listing running
    QCOMPARE(follow::statusWord(w.currentLog().Status), QString("updating"));
    gate.open();
    QTRY_VERIFY(!w.currentLog().listing.isListing());
    // The finished step must not reset the status to "started", or the change seen meanwhile would
    // be dropped and "last" would wait for some later write.
    QCOMPARE(follow::statusWord(w.currentLog().Status), QString("updating"));
    w.SystemTimerTimer();
    QCOMPARE(follow::statusWord(w.currentLog().Status), QString("started"));
    QCOMPARE(w.MFileList->lineText(w.MFileList->lineCount() - 1), QString("last"));
    // "first", the 200,000 numbered lines and "last".
    QCOMPARE(w.MFileList->lineCount(), 200002);
}

void TestFaults::rewrittenBehindTheListWhileWatching()
{
    // Rewritten in the middle, same size: only reading the lines there shows it. The list
    // finds it when they are painted, and watching lists the file again.
    std::string before = numberedBytes(1, 20000);
    Watched w(before);
    QTRY_COMPARE(w.window->MFileList->lineCount(), 20000);
    std::string after = before;
    after.replace(after.find("line 5\n"), 7, "LINE 5\n");
    const int fd = ::open(w.log.c_str(), O_WRONLY);
    QCOMPARE(::pwrite(fd, after.data(), after.size(), 0), static_cast<ssize_t>(after.size()));
    ::close(fd);
    w.window->MFileList->scrollToLine(0);
    w.window->MFileList->viewport()->update();
    QTRY_COMPARE(w.window->MFileList->lineText(4), QString("LINE 5"));
    QCOMPARE(w.window->MFileList->lineCount(), 20000);
    QVERIFY(!w.window->currentLog().listing.bytesGone());
}

void TestFaults::rewrittenBehindTheListWhileNotWatching()
{
    WindowFixture f;
    const std::string log = f.showWithLog("app.log", numberedBytes(1, 20000));
    textlist::LogView& list = *f.window->MFileList;
    f.folder.write("app.log", "restarted\n" + numberedBytes(1, 19000)); // truncated and rewritten, same file
    // Set up before the repaint, or the signal could be sent before anyone counts it.
    QSignalSpy told(&f.window->currentLog().listing, &follow::Listing::listedBytesGone);
    list.scrollToLine(0);
    list.viewport()->update();
    QTRY_VERIFY(f.window->currentLog().listing.bytesGone()); // found by the paint
    // The file now begins with "restarted", but the list goes on showing the line it had listed
    // rather than bytes from the wrong place.
    QCOMPARE(list.lineText(0), QString("line 1")); // what was listed, kept in memory
    QTRY_COMPARE(told.count(), 1); // the window has heard of it, and no tick is due
    QVERIFY(!f.window->SystemTimer->isActive());
    QVERIFY(f.window->currentLog().listing.bytesGone()); // not watching: the list says so until asked to list again
    f.window->BtnStart->click(); // Watch lists it again
    QTRY_COMPARE(list.lineText(0), QString("restarted"));
    // "restarted" and 19,000 lines: the file was listed afresh, with nothing left of the earlier
    // 20,000.
    QCOMPARE(list.lineCount(), 19001);
    QVERIFY(!f.window->currentLog().listing.bytesGone());
}

void TestFaults::pathReplacedByADirectory()
{
    Watched w(numberedBytes(1, 2));
    QTRY_COMPARE(w.lines(), numbered(1, 2));
    std::remove(w.log.c_str());
    ::mkdir(w.log.c_str(), 0755);
    QVERIFY(w.waitTicks(6));
    // A folder in the log's place is treated like a missing file: it is waited out without a
    // message.
    QVERIFY(w.messages.isEmpty());
    ::rmdir(w.log.c_str());
    w.folder.write("app.log", "a file again\n");
    QTRY_COMPARE(w.lines(), QStringList({"a file again"}));
}

void TestFaults::symbolicLinkRepointed()
{
    WindowFixture f;
    f.folder.write("a.log", "from a\n");
    f.folder.write("b.log", "from b, which is longer\n");
    const std::string link = f.folder.path("current.log");
    ::symlink(f.folder.path("a.log").c_str(), link.c_str());
    f.writeSettings(link, 10, 10);
    f.show();
    f.window->BtnStart->click();
    QCOMPARE(f.lines(), QStringList({"from a"}));
    // The second link is made under another name and then renamed over the first, so the path
    // leads to a log at every moment and the watch meets no gap.
    const std::string next = f.folder.path("next.link");
    ::symlink(f.folder.path("b.log").c_str(), next.c_str());
    std::rename(next.c_str(), link.c_str());
    // The target goes from 7 bytes to 24, which looks like growth. Reading on from byte 7 would
    // show just the tail of b.log under "from a".
    QTRY_COMPARE(f.lines(), QStringList({"from b, which is longer"}));
}

void TestFaults::sparseFilePastFourGibibytes()
{
    Watched w("start\n");
    QTRY_COMPARE(w.lines(), QStringList({"start"}));
    // The log jumps to 5 GiB (a hole, read as NUL bytes) and a line is written there.
    const std::int64_t at = 5LL << 30;
    w.folder.sparse("app.log", at, 0, "start\n");
    w.folder.append("app.log", "\nline at 5 GiB\n");
    // The last write has 15 bytes: a line break that ends the hole, 13 characters and another line
    // break. The long timeout is for reading through the hole.
    QTRY_COMPARE_WITH_TIMEOUT(w.window->currentLog().listed.ReadPos, at + 15, 60000);
    textlist::LogView& list = *w.window->MFileList;
    QCOMPARE(list.lineCount(), 3);
    QCOMPARE(list.lineText(0), QString("start"));
    // The hole is a single line of NUL bytes. Each shows as the symbol U+2400, and the line is cut
    // at the display limit instead of being built in full.
    QCOMPARE(list.lineText(1), QString(static_cast<qsizetype>(textlist::LogView::kDisplayBytes), QChar(0x2400)));
    QCOMPARE(list.lineText(2), QString("line at 5 GiB"));
}

void TestFaults::hugeLineAndNulBytesStayBounded()
{
    Watched w("start\n");
    QTRY_COMPARE(w.lines(), QStringList({"start"}));
    w.folder.append("app.log", std::string(64 << 20, 'L'));
    w.folder.append("app.log", std::string(100 << 20, '\0'));
    // 6 bytes of "start\n" and 64 + 100 MiB without a line break: everything has been read, though
    // it is all one unfinished line.
    QTRY_COMPARE_WITH_TIMEOUT(w.window->currentLog().listed.ReadPos, 6 + (164LL << 20), 10000);
    textlist::LogView& list = *w.window->MFileList;
    QCOMPARE(list.lineCount(), 2);
    QCOMPARE(list.lineText(1).size(), static_cast<qsizetype>(textlist::LogView::kDisplayBytes)); // cut on screen
    QVERIFY(w.window->currentLog().listing.lines().index().memoryBytes() < 4096); // no per-byte or per-line growth
    w.folder.append("app.log", "\nafter\n");
    QTRY_COMPARE(list.lineCount(), 3);
    QCOMPARE(list.lineText(2), QString("after"));
}

void TestFaults::invalidUtf8InUtf8Mode()
{
    Watched w("", true);
    w.folder.append("app.log", "ok \xC3\x28 \xFF\xFE end\n\xE9t\xE9\n");
    // 0xC3 announces a second byte but 0x28 is none, so it becomes one U+FFFD and the parenthesis
    // stays. 0xFF and 0xFE give one each. The last 0xE9 must not swallow the line break after it.
    QTRY_COMPARE(w.lines(), QStringList({QString::fromUtf16(u"ok \uFFFD( \uFFFD\uFFFD end"),
                                         QString::fromUtf16(u"\uFFFDt\uFFFD")}));
}

void TestFaults::severalRotationsWithinOneInterval()
{
    WindowFixture f;
    // The long intervals leave the work to the ticks called by hand below.
    const std::string log = f.showWithLog("app.log", numberedBytes(1, 3), 999, 999);
    TFmSkarvel& w = *f.window;
    w.BtnStartClick();
    // The rounds write 10 to 12, 20 to 22 and 30 to 32. Only the last file is still at the path
    // when the tick comes, so only its lines can be expected.
    for (int round = 0; round < 3; ++round) { // rotated three times before the next tick
        std::rename(log.c_str(), f.folder.path("app.log." + std::to_string(round)).c_str());
        f.folder.write("app.log", numberedBytes(10 * round + 10, 10 * round + 12));
    }
    w.CheckingTimerTimer();
    w.SystemTimerTimer();
    QCOMPARE(f.lines(), numbered(30, 32));
    // A second pair of ticks with no change in between must not list the lines again.
    w.CheckingTimerTimer();
    w.SystemTimerTimer();
    QCOMPARE(f.lines(), numbered(30, 32));
}

void TestFaults::dataWrittenBeforeTheFirstCheckIsShown()
{
    WindowFixture f;
    const std::string log = f.showWithLog("app.log", "listed at start\n", 10, 10);
    TFmSkarvel& w = *f.window;
    f.folder.append("app.log", "x\n"); // before Watch, and too short to move the sample
    // The log was listed by show(), so "x" came between that listing and the first check. Taking
    // the file's state at this moment as already shown would lose it.
    w.BtnStart->click();
    QTRY_COMPARE(f.lines(), QStringList({"listed at start", "x"}));
}

void TestFaults::settingsFileInAnyState_data()
{
    QTest::addColumn<QString>("state");
    // A piece of each message expected, in order; an empty list means that start and close must
    // pass without a word.
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("missing") << "missing" << QStringList();
    QTest::newRow("empty") << "empty" << QStringList();
    QTest::newRow("binary garbage") << "garbage" << QStringList();
    QTest::newRow("10 MB long") << "long" << QStringList();
    QTest::newRow("a folder of that name") << "folder" << QStringList({"Info: Error 4294967295"});
    QTest::newRow("read-only file") << "readonly" << QStringList({"Cannot write file"});
    QTest::newRow("missing in a read-only folder") << "readonly-folder" << QStringList({"Info: Error 4294967295"});
}

void TestFaults::settingsFileInAnyState()
{
    QFETCH(QString, state);
    QFETCH(QStringList, messages);
    WindowFixture f;
    const std::string conf = f.folder.path("Skarvel.conf");
    std::string garbage;
    // The multiplier is odd, so every 256 steps run through all byte values, line breaks and NUL
    // among them: 0x00, 0xEF, 0xDE and on. The bytes are the same in every run.
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 7919) & 0xFF);
    if (state == "empty")
        f.folder.write("Skarvel.conf", "");
    else if (state == "garbage")
        f.folder.write("Skarvel.conf", garbage);
    else if (state == "long")
        f.folder.write("Skarvel.conf", std::string(10 << 20, '=') + "\r\n");
    else if (state == "folder")
        ::mkdir(conf.c_str(), 0755);
    else if (state == "readonly")
        f.folder.write("Skarvel.conf", "TargetLog=\r\n");
    // Whatever the file holds, the window must come up; the title without a file name shows that
    // no target was made out of it.
    TFmSkarvel& w = f.show();
    QCOMPARE(w.windowTitle(), QString("Skarvel by ZUK : idle"));
    // Writing is refused as by permissions (which do not bind root, who runs CI).
    if (state.startsWith("readonly"))
        platform::setOpenFault([conf](const std::string& p) { return p == conf ? EACCES : 0; });
    // Closing writes the settings. The fault is set only after show(), so it meets this write and
    // not the start.
    w.close();
    QVERIFY(!w.isVisible());
    // Comparing the sizes first ends the test on a mismatch, so the loop below does not index past
    // the messages that came.
    QCOMPARE(f.messages.size(), messages.size());
    for (int i = 0; i < messages.size(); ++i)
        QVERIFY2(f.messages[i].contains(messages[i]), qPrintable(f.messages[i]));
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
