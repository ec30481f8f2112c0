#include "WindowFixture.h"

#include "lines/BackgroundIndex.h"
#include "tools/FindBar.h"
#include "tools/GoToLine.h"
#include "tools/LogFilter.h"
#include "tools/LogFind.h"
#include "tools/SaveShownLines.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

// A big log shows its end at once while a worker indexes it; the list then takes in the whole
// log. The worker is held back by a gate the test opens, so that every step can be seen while
// the index is not complete.
class TestIndexing : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void theEndIsShownBeforeTheIndexCompletes();
    void watchAppendsDuringIndexingAndEveryLineIsListedOnce();
    void aSearchDuringIndexingFindsWhatOneAfterItFinds();
    void theCurrentMatchStaysOnItsLineWhenTheIndexIsTaken_data();
    void theCurrentMatchStaysOnItsLineWhenTheIndexIsTaken();
    void theLineCutAtABlockEndIsFoundOnce();
    void theSearchAlongTheIndexFollowsOpenAndEndsWithClear();
    void aFilterDuringIndexingShowsWhatOneAfterItShows();
    void clearDuringIndexingKeepsCountingForTheNumbers();
    void openDuringIndexingTakesOver();
    void theStartAndMoreBeforeTheEndCanBeShownMeanwhile();
    void goToLineWaitsForTheCount();
    void aLogRewrittenDuringIndexingIsShownAsTheIndexReadIt();
    void savingWaitsForTheIndex();
    void theScrollBarMapsTheWholeLogByBytes();
};

namespace {

constexpr int kLines = 300000; // 12 bytes a line: 3.6 MB, a few of the worker's read blocks
std::atomic<bool> gateOpen{true};
std::atomic<int> blocksLet{0}; // blocks the worker may list past the closed gate

std::string numbered(int from, int to)
{
    std::string bytes;
    char line[32];
    for (int i = from; i < to; ++i) {
        std::snprintf(line, sizeof line, "line %06d\n", i);
        bytes += line;
    }
    return bytes;
}

// Shows the window over a big log with the worker held at its gate.
TFmSkarvel& showHeld(WindowFixture& f, const std::string& contents, const std::string& name = "big.log")
{
    gateOpen = false;
    const std::string log = f.folder.write(name, contents);
    f.writeSettings(log);
    f.show();
    return *f.window;
}

// Opens the find bar, searching at each key with no pause.
void openFind(TFmSkarvel& w)
{
    w.Find1->setDebounce(0);
    w.Find1->open();
}

QString lastLine(const std::string& contents)
{
    const std::string trimmed = contents.substr(0, contents.size() - 1);
    return QString::fromStdString(trimmed.substr(trimmed.rfind('\n') + 1));
}

} // namespace

void TestIndexing::init()
{
    follow::Listing::setDefaultIndexingThreshold(64 * 1024);
    lines::BackgroundIndex::setPace([](const std::atomic<bool>& cancelled) {
        if (gateOpen || cancelled)
            return false;
        if (blocksLet > 0) {
            --blocksLet;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    });
}

void TestIndexing::cleanup()
{
    gateOpen = true;
    blocksLet = 0;
    lines::BackgroundIndex::setPace({});
}

void TestIndexing::theEndIsShownBeforeTheIndexCompletes()
{
    WindowFixture f;
    const std::string contents = numbered(0, kLines);
    TFmSkarvel& w = showHeld(f, contents);
    textlist::LogView& view = *w.MFileList;
    w.currentLog().listing.setProgressAfter(0);
    QVERIFY(w.currentLog().listing.isIndexing());
    QVERIFY(view.lineCount() > 0 && view.lineCount() < kLines);
    QCOMPARE(view.lineText(view.lineCount() - 1), lastLine(contents));
    QVERIFY(view.showsEnd());
    QVERIFY(!w.currentLog().listing.lineNumbersKnown());
    QCOMPARE(w.currentLog().listed.ReadPos, static_cast<std::int64_t>(contents.size()));
    // The progress shows over the list.
    QTRY_VERIFY(w.currentLog().listing.showsProgress());
    QImage image(view.viewport()->size(), QImage::Format_RGB32);
    view.viewport()->render(&image);
    const QString topShown = view.lineText(view.topLine());

    gateOpen = true;
    QTRY_VERIFY_WITH_TIMEOUT(!w.currentLog().listing.isIndexing() && !w.currentLog().listing.isListing(), 20000);
    QCOMPARE(view.lineCount(), kLines);
    QVERIFY(w.currentLog().listing.lineNumbersKnown());
    QVERIFY(!w.currentLog().listing.showsProgress());
    // No jump: the same line is at the top, now with its place among all lines.
    QCOMPARE(view.lineText(view.topLine()), topShown);
    QVERIFY(view.showsEnd());
    QCOMPARE(view.fileLineNumber(view.topLine()), topShown.mid(5).toLongLong() + 1);
    QCOMPARE(f.lines().join('\n') + '\n', QString::fromStdString(contents));
}

void TestIndexing::watchAppendsDuringIndexingAndEveryLineIsListedOnce()
{
    WindowFixture f;
    const std::string contents = numbered(0, kLines);
    TFmSkarvel& w = showHeld(f, contents);
    w.BtnStart->click();
    QCOMPARE(w.BtnStart->text(), QString("Stop"));
    for (int step = 0; step < 3; ++step) {
        f.folder.append("big.log", numbered(kLines + step * 10, kLines + step * 10 + 10));
        w.PrintFileStrings(w.currentLog().TargetLog);
        QCOMPARE(w.MFileList->lineText(w.MFileList->lineCount() - 1),
                 QString("line %1").arg(kLines + step * 10 + 9, 6, 10, QChar('0')));
    }
    QVERIFY(w.currentLog().listing.isIndexing());
    gateOpen = true;
    QTRY_VERIFY_WITH_TIMEOUT(!w.currentLog().listing.isIndexing() && !w.currentLog().listing.isListing(), 20000);
    QCOMPARE(f.lines().join('\n') + '\n', QString::fromStdString(numbered(0, kLines + 30)));
    f.folder.append("big.log", numbered(kLines + 30, kLines + 31));
    w.PrintFileStrings(w.currentLog().TargetLog);
    QCOMPARE(w.MFileList->lineCount(), kLines + 31);
}

void TestIndexing::aSearchDuringIndexingFindsWhatOneAfterItFinds()
{
    WindowFixture f;
    TFmSkarvel& w = showHeld(f, numbered(0, kLines));
    openFind(w);
    // The last 10 lines are in the end shown; along the index, the first block (1 MiB, up to
    // the line cut at its end) is searched while the worker waits at the gate.
    w.Find1->bar()->field()->setText("line 29999");
    QTRY_COMPARE(w.Find1->bar()->status(), QString("1 of 10 shown · none found in 1 of 4 MB"));
    w.Find1->bar()->field()->setText("line 0"); // the first 100000 lines: none in the end shown
    QTRY_COMPARE(w.Find1->bar()->status(),
                 QString("No matches shown · 87,381 found in 1 of 4 MB"));
    QVERIFY(w.currentLog().listing.isIndexing());
    gateOpen = true;
    QTRY_VERIFY_WITH_TIMEOUT(!w.currentLog().listing.isIndexing() && !w.currentLog().listing.isListing(), 20000);
    QTRY_VERIFY(!w.Find1->isSearching());
    QCOMPARE(w.Find1->matchCount(), std::size_t(100000));
    QCOMPARE(w.Find1->matchLine(0), 0);
    QCOMPARE(w.Find1->matchLine(99999), 99999);
    // None after the end in view: the first match, at the top, is the current one, and shown.
    QTRY_COMPARE(w.Find1->bar()->status(), QString("Wrapped to the top · 1 of 100,000"));
    QCOMPARE(w.Find1->current()->line, 0);
    QCOMPARE(w.MFileList->topLine(), 0);
}

void TestIndexing::theCurrentMatchStaysOnItsLineWhenTheIndexIsTaken_data()
{
    // Whether the search along the index has searched a part of it when the index is taken
    // (its results are then taken over) or may not have (the whole list is searched again):
    // either way the current match stays on its line.
    QTest::addColumn<bool>("searchedAlong");
    QTest::newRow("searched along the index") << true;
    QTest::newRow("maybe not yet searched along it") << false;
}

void TestIndexing::theCurrentMatchStaysOnItsLineWhenTheIndexIsTaken()
{
    QFETCH(bool, searchedAlong);
    WindowFixture f;
    TFmSkarvel& w = showHeld(f, numbered(0, kLines));
    openFind(w);
    w.Find1->bar()->field()->setText("line 29999");
    QTRY_VERIFY(w.Find1->bar()->status().startsWith("1 of 10 shown"));
    w.Find1->findNext();
    QTRY_VERIFY(w.Find1->bar()->status().startsWith("2 of 10 shown"));
    if (searchedAlong)
        QTRY_COMPARE(w.Find1->bar()->status(), QString("2 of 10 shown · none found in 1 of 4 MB"));
    gateOpen = true;
    QTRY_VERIFY_WITH_TIMEOUT(!w.currentLog().listing.isIndexing() && !w.currentLog().listing.isListing(), 20000);
    QTRY_COMPARE(w.Find1->bar()->status(), QString("2 of 10"));
    QCOMPARE(w.Find1->current()->line, 299991);
    QCOMPARE(w.MFileList->lineText(w.Find1->current()->line), QString("line 299991"));
}

void TestIndexing::theLineCutAtABlockEndIsFoundOnce()
{
    WindowFixture f;
    TFmSkarvel& w = showHeld(f, numbered(0, kLines));
    openFind(w);
    // 1 MiB holds 87381 whole lines of 12 bytes: line 087381 is cut by the first block's end,
    // so the first round leaves it open and the next one searches it whole.
    w.Find1->bar()->field()->setText("line 08738");
    QTRY_VERIFY(w.Find1->bar()->status().endsWith(" shown · 1 found in 1 of 4 MB"));
    blocksLet = 1;
    QTRY_VERIFY(w.Find1->bar()->status().endsWith(" shown · 10 found in 2 of 4 MB"));
    blocksLet = 1;
    QTRY_VERIFY(w.Find1->bar()->status().endsWith(" shown · 10 found in 3 of 4 MB"));
    gateOpen = true;
    QTRY_VERIFY_WITH_TIMEOUT(!w.currentLog().listing.isIndexing() && !w.currentLog().listing.isListing(), 20000);
    QTRY_VERIFY(!w.Find1->isSearching());
    QCOMPARE(w.Find1->matchCount(), std::size_t(10));
    for (int i = 0; i < 10; ++i)
        QCOMPARE(w.Find1->matchLine(static_cast<std::size_t>(i)), 87380 + i);
}

void TestIndexing::theSearchAlongTheIndexFollowsOpenAndEndsWithClear()
{
    WindowFixture f;
    TFmSkarvel& w = showHeld(f, numbered(0, kLines));
    openFind(w);
    w.Find1->bar()->field()->setText("line 5");
    QTRY_VERIFY(w.Find1->bar()->status().endsWith(" shown · none found in 1 of 4 MB"));
    // Another big log opened: the search goes along its index, from its first line.
    f.dialogAnswer = QString::fromStdString(f.folder.write("other.log", numbered(500000, 500000 + kLines)));
    w.Open1Click();
    QVERIFY(w.currentLog().listing.isIndexing());
    QTRY_VERIFY(w.Find1->bar()->status().endsWith(" shown · 87,381 found in 1 of 4 MB"));
    // Cleared: the lines before the Clear are only counted, and no longer searched.
    w.BtnClear->click();
    QTRY_COMPARE(w.Find1->bar()->status(), QString("No matches"));
    gateOpen = true;
    QTRY_VERIFY_WITH_TIMEOUT(!w.currentLog().listing.isIndexing() && !w.currentLog().listing.isListing(), 20000);
    QTRY_VERIFY(!w.Find1->isSearching());
    QCOMPARE(w.Find1->matchCount(), std::size_t(0));
    QCOMPARE(w.Find1->bar()->status(), QString("No matches"));
}

void TestIndexing::aFilterDuringIndexingShowsWhatOneAfterItShows()
{
    WindowFixture f;
    TFmSkarvel& w = showHeld(f, numbered(0, kLines));
    openFind(w);
    w.Filter1->setDebounce(0);
    w.Filter1->setShow(search::Show::Matching);
    w.Find1->bar()->field()->setText("line 2");
    QTRY_VERIFY2(w.Find1->bar()->filterNote().endsWith(" shown · none match in 1 of 4 MB"),
                 qPrintable(w.Find1->bar()->filterNote()));
    w.Find1->bar()->field()->setText("line 0");
    QTRY_VERIFY(w.Find1->bar()->filterNote().endsWith(" shown · 87,381 match in 1 of 4 MB"));
    gateOpen = true;
    QTRY_VERIFY_WITH_TIMEOUT(!w.currentLog().listing.isIndexing() && !w.currentLog().listing.isListing(), 20000);
    QTRY_VERIFY(!w.Filter1->isComputing());
    QCOMPARE(w.MFileList->rowCount(), 100000);
    QCOMPARE(w.Find1->bar()->filterNote(), QString("100,000 lines shown"));
    QCOMPARE(w.MFileList->lineText(0), QString("line 000000"));
    QCOMPARE(w.MFileList->lineText(99999), QString("line 099999"));
}

void TestIndexing::clearDuringIndexingKeepsCountingForTheNumbers()
{
    WindowFixture f;
    TFmSkarvel& w = showHeld(f, numbered(0, kLines));
    w.BtnClear->click();
    QCOMPARE(w.MFileList->lineCount(), 0);
    f.folder.append("big.log", "after clear\n");
    w.PrintFileStrings(w.currentLog().TargetLog);
    QCOMPARE(f.lines(), QStringList({"after clear"}));
    QVERIFY(!w.currentLog().listing.lineNumbersKnown());
    gateOpen = true;
    QTRY_VERIFY_WITH_TIMEOUT(!w.currentLog().listing.isIndexing() && !w.currentLog().listing.isListing(), 20000);
    QCOMPARE(f.lines(), QStringList({"after clear"}));
    QVERIFY(w.currentLog().listing.lineNumbersKnown());
    QCOMPARE(w.MFileList->fileLineNumber(0), kLines + 1);
}

void TestIndexing::openDuringIndexingTakesOver()
{
    WindowFixture f;
    TFmSkarvel& w = showHeld(f, numbered(0, kLines));
    const std::string small = f.folder.write("small.log", "small 1\nsmall 2\n");
    f.dialogAnswer = QString::fromStdString(small);
    w.Open1Click();
    QVERIFY(!w.currentLog().listing.isIndexing());
    QCOMPARE(f.lines(), QStringList({"small 1", "small 2"}));
    QVERIFY(w.currentLog().listing.lineNumbersKnown());
    QCOMPARE(w.MFileList->fileLineNumber(0), 1);
    // A big one opened meanwhile supersedes the first indexing.
    f.dialogAnswer = QString::fromStdString(f.folder.write("other.log", numbered(500000, 500000 + kLines)));
    w.Open1Click();
    QVERIFY(w.currentLog().listing.isIndexing());
    gateOpen = true;
    QTRY_VERIFY_WITH_TIMEOUT(!w.currentLog().listing.isIndexing() && !w.currentLog().listing.isListing(), 20000);
    QCOMPARE(w.MFileList->lineText(0), QString("line 500000"));
    QCOMPARE(w.MFileList->lineCount(), kLines);
}

void TestIndexing::theStartAndMoreBeforeTheEndCanBeShownMeanwhile()
{
    WindowFixture f;
    const std::string contents = numbered(0, kLines);
    TFmSkarvel& w = showHeld(f, contents);
    textlist::LogView& view = *w.MFileList;
    view.setFocus();
    // Up from the first line of the end shown reads more lines before it.
    const std::int64_t shown = view.lineCount();
    view.scrollToLine(0);
    const QString first = view.lineText(0);
    QTest::keyClick(&view, Qt::Key_Up); // the wider part is listed on a worker
    QTRY_VERIFY(view.lineCount() > shown);
    QCOMPARE(view.lineText(view.lineCount() - shown), first);
    QVERIFY(w.currentLog().listing.isIndexing());
    // Ctrl+Home: the log's first lines, numbered.
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(view.lineText(0), QString("line 000000"));
    QCOMPARE(view.topLine(), 0);
    QVERIFY(w.currentLog().listing.lineNumbersKnown());
    QCOMPARE(view.fileLineNumber(0), 1);
    // Ctrl+End: the end again.
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QTRY_COMPARE(view.lineText(view.lineCount() - 1), lastLine(contents));
    QVERIFY(view.showsEnd());
    // The start shown while lines are appended: they are listed when the index is taken in.
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    w.BtnStart->click();
    f.folder.append("big.log", "appended meanwhile\n");
    w.PrintFileStrings(w.currentLog().TargetLog);
    gateOpen = true;
    QTRY_VERIFY_WITH_TIMEOUT(!w.currentLog().listing.isIndexing() && !w.currentLog().listing.isListing(), 20000);
    QCOMPARE(view.topLine(), 0);
    QCOMPARE(view.lineCount(), kLines + 1);
    QCOMPARE(view.lineText(kLines), QString("appended meanwhile"));
}

void TestIndexing::goToLineWaitsForTheCount()
{
    WindowFixture f;
    TFmSkarvel& w = showHeld(f, numbered(0, kLines));
    tools::GoToLineDialog dialog(w.MFileList, &w.currentLog().listing);
    dialog.field()->setText("123");
    dialog.accept();
    QVERIFY(dialog.note()->text().contains("Waiting for the line count"));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    gateOpen = true;
    QTRY_COMPARE_WITH_TIMEOUT(dialog.result(), int(QDialog::Accepted), 20000);
    QCOMPARE(w.MFileList->selectedText(), QString("line 000122"));
}

void TestIndexing::aLogRewrittenDuringIndexingIsShownAsTheIndexReadIt()
{
    WindowFixture f;
    const std::string contents = numbered(0, kLines);
    TFmSkarvel& w = showHeld(f, contents);
    QCOMPARE(w.MFileList->lineText(w.MFileList->lineCount() - 1), lastLine(contents));
    // Rewritten in place, same size, before the worker reads the end: the end shown no longer
    // holds what the index lists there, so the list shows the index's lines, from the end.
    std::string rewritten = contents;
    rewritten.replace(rewritten.size() - 12, 11, "REWRITTEN!!");
    f.folder.write("big.log", rewritten);
    gateOpen = true;
    QTRY_VERIFY_WITH_TIMEOUT(!w.currentLog().listing.isIndexing() && !w.currentLog().listing.isListing(), 20000);
    // The index's lines from the end may still be on their way from the worker.
    QTRY_COMPARE_WITH_TIMEOUT(f.lines().join('\n') + '\n', QString::fromStdString(rewritten), 20000);
    QVERIFY(w.MFileList->showsEnd());
}

void TestIndexing::savingWaitsForTheIndex()
{
    WindowFixture f;
    TFmSkarvel& w = showHeld(f, numbered(0, kLines));
    w.SaveShown1->action()->trigger();
    QCOMPARE(f.messages.size(), 1);
    QVERIFY(f.messages[0].contains("still being indexed"));
}

void TestIndexing::theScrollBarMapsTheWholeLogByBytes()
{
    WindowFixture f;
    TFmSkarvel& w = showHeld(f, numbered(0, kLines));
    textlist::LogView& view = *w.MFileList;
    QScrollBar* bar = view.verticalScrollBar();
    // The end shown, and the bar at its end counting the whole log's lines (all are alike long).
    QCOMPARE(bar->value(), bar->maximum());
    const int visible = bar->pageStep();
    QVERIFY(std::abs(bar->maximum() - (kLines - visible)) < kLines / 100);
    // Dragged to the middle: the lines there, whole, without their numbers.
    bar->setValue(bar->maximum() / 2);
    QTRY_VERIFY(view.lineText(view.topLine()).startsWith("line 1"));
    const QString top = view.lineText(view.topLine());
    QVERIFY(QRegularExpression("^line \\d{6}$").match(top).hasMatch());
    QVERIFY(std::abs(top.mid(5).toInt() - kLines / 2) < kLines / 50);
    QVERIFY(!w.currentLog().listing.lineNumbersKnown());
    QVERIFY(std::abs(bar->value() - bar->maximum() / 2) < kLines / 50);
    // Dragged to the top: the log's first lines, numbered; and back.
    bar->setValue(0);
    QTRY_COMPARE(view.lineText(view.topLine()), QString("line 000000"));
    QVERIFY(w.currentLog().listing.lineNumbersKnown());
    QCOMPARE(view.fileLineNumber(view.topLine()), 1);
    bar->setValue(bar->maximum() / 2);
    QTRY_COMPARE(view.lineText(view.topLine()), top);
    // The index taken in: the same line at the top, the bar now by lines.
    gateOpen = true;
    QTRY_VERIFY_WITH_TIMEOUT(!w.currentLog().listing.isIndexing() && !w.currentLog().listing.isListing(), 20000);
    QCOMPARE(view.lineText(view.topLine()), top);
    QCOMPARE(bar->value(), int(view.topLine()));
    QCOMPARE(view.fileLineNumber(view.topLine()), top.mid(5).toLongLong() + 1);
}

QTEST_MAIN(TestIndexing)
#include "tst_indexing.moc"
