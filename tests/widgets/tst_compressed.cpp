/*
 * Drives the main window over logs packed by the command line tools gzip, xz, zstd and bzip2,
 * which have to be on the machine's path. Each test makes its text, packs it, and has a fresh
 * WindowFixture write the result as a log and show the window. A compressed log is listed on a
 * worker, so the tests poll for the line count or the message before they check single lines.
 * Message boxes end up in the fixture's list, where a test can compare their text.
 */
#include "WindowFixture.h"
#include "tools/FindBar.h"
#include "tools/LogFilter.h"
#include "tools/LogFind.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TestCompressed : public QObject {
    Q_OBJECT
private slots:
    void gzipLogIsListedAndCopiedAsItsText();
    void watchOnACompressedLogSaysItCannotBeFollowed();
    void cutShortLogListsWhatCameBeforeAndSaysWhy();
    void filterShowsTheMatchingUnpackedLines();
};

namespace {

// The bytes a compressor's command line tool makes of text.
std::string packed(const QString& tool, const std::string& text)
{
    QProcess p;
    p.start(tool, {"-c"});
    p.write(text.data(), static_cast<qint64>(text.size()));
    // The tool reads its input to the end before it finishes: with the channel left open, the
    // endless wait below would never return.
    p.closeWriteChannel();
    p.waitForFinished(-1);
    return p.readAllStandardOutput().toStdString();
}

std::string manyLines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "2026-12-16 line " + std::to_string(i) + (i % 7 == 0 ? " ERROR disk full" : " INFO fine") + "\n";
    return text;
}

} // namespace

void TestCompressed::gzipLogIsListedAndCopiedAsItsText()
{
    // 50000 ended lines and one without a line end make 50001; the copied text has to match
    // without a line end added.
    const std::string text = manyLines(50000) + "the last line, open";
    WindowFixture f;
    f.showWithLog("app.log.1", packed("gzip", text)); // its name says nothing of gzip
    TFmSkarvel& w = *f.window;
    QTRY_COMPARE(w.MFileList->lineCount(), std::int64_t(50001));
    QCOMPARE(w.MFileList->lineText(49999), QString("2026-12-16 line 49999 INFO fine"));
    QCOMPARE(w.MFileList->lineText(50000), QString("the last line, open"));
    w.MFileList->selectAll();
    w.MFileList->copy(); // on a worker: the clipboard is set once it has read the lines
    QTRY_COMPARE(QApplication::clipboard()->text().toStdString(), text);
    QVERIFY(f.messages.isEmpty());
}

void TestCompressed::watchOnACompressedLogSaysItCannotBeFollowed()
{
    const QString tools[] = {"gzip", "xz", "zstd", "bzip2"};
    for (const QString& tool : tools) {
        // A new window for each tool, so that the messages hold this tool's one only.
        WindowFixture f;
        f.showWithLog("service.log", packed(tool, "one\ntwo\n"));
        TFmSkarvel& w = *f.window;
        QTRY_COMPARE(w.MFileList->lineCount(), std::int64_t(2));
        w.BtnStart->click();
        QCOMPARE(f.messages, QStringList({"Skarvel: This log is compressed (" + tool +
                                          "): a compressed log can't be followed."}));
        QCOMPARE(w.BtnStart->text(), QString("Watch"));
        QCOMPARE(follow::statusWord(w.currentLog().Status), QString("idle"));
        QVERIFY(!w.CheckingTimer->isActive());
        QVERIFY(!w.SystemTimer->isActive());
    }
}

void TestCompressed::cutShortLogListsWhatCameBeforeAndSaysWhy()
{
    const std::string text = manyLines(400000);
    const std::string whole = packed("gzip", text);
    WindowFixture f;
    // Half of the packed bytes still unpack to thousands of lines, but the stream's end is
    // missing.
    f.showWithLog("cut.log.gz", whole.substr(0, whole.size() / 2));
    TFmSkarvel& w = *f.window;
    QTRY_VERIFY(!f.messages.isEmpty());
    QCOMPARE(f.messages.size(), 1);
    QVERIFY2(f.messages.front().contains("Cannot unpack") && f.messages.front().contains("ends too soon"),
             qPrintable(f.messages.front()));
    QVERIFY(w.MFileList->lineCount() > 1000);
    QVERIFY(w.MFileList->lineCount() < 400000);
    QCOMPARE(w.MFileList->lineText(1000), QString("2026-12-16 line 1000 INFO fine"));
}

void TestCompressed::filterShowsTheMatchingUnpackedLines()
{
    WindowFixture f;
    f.showWithLog("app.log.2", packed("xz", manyLines(20000)));
    TFmSkarvel& w = *f.window;
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.Find1->setDebounce(0);
    w.Filter1->setDebounce(0);
    QTRY_COMPARE(w.MFileList->lineCount(), std::int64_t(20000));
    w.Find1->open();
    w.Find1->bar()->field()->setText("ERROR disk");
    w.Find1->bar()->showChoice()->setCurrentIndex(int(search::Show::Matching));
    QTRY_VERIFY(!w.Filter1->isComputing());
    QTRY_COMPARE(w.MFileList->rowCount(), std::int64_t(20000 / 7 + 1));
    QCOMPARE(w.MFileList->lineAtRow(5), std::int64_t(35));
    QCOMPARE(w.MFileList->lineText(w.MFileList->lineAtRow(2857)), QString("2026-12-16 line 19999 ERROR disk full"));
}

QTEST_MAIN(TestCompressed)
#include "tst_compressed.moc"
