/*
 * Drives a real window over logs in a scratch folder and checks that rows carry the file's own
 * line numbers across Clear, that the gutter takes and gives back its room, that the choice
 * reaches the preferences file, and that a typed number selects the matching row. New bytes reach
 * the list in two steps: append to the file, then PrintFileStrings on the target log. Each test
 * builds its own WindowFixture, so rows of a table share no window.
 */
#include "WindowFixture.h"
#include "settings/Preferences.h"
#include "tools/GoToLine.h"
#include "textlist/LineGutter.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

// The line-number gutter and Edit > Go to line.
class TestLineNumbers : public QObject {
    Q_OBJECT
private slots:
    // Qt Test takes a slot ending in _data as the table for the slot of the same name, which then
    // runs once per row.
    void numbersFollowTheFileAfterClear_data();
    void numbersFollowTheFileAfterClear();
    void gutterTakesRoomAndPaintsNumbers();
    void choiceIsKeptInThePreferencesFile();
    void goToLine_data();
    void goToLine();
};

namespace {

std::string numbered(int from, int to)
{
    // Both ends are included, so numbered(1, 0) is empty; goToLine needs that when nothing is to
    // be cleared.
    std::string out;
    for (int i = from; i <= to; ++i)
        out += "line " + std::to_string(i) + "\n";
    return out;
}

} // namespace

void TestLineNumbers::numbersFollowTheFileAfterClear_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("added");
    // The column type must be the one QFETCH names, hence qint64{4} in the rows and not a plain 4.
    QTest::addColumn<qint64>("firstNumber");
    QTest::addColumn<QString>("firstText");
    QTest::newRow("whole lines") << QByteArray("a\nb\nc\n") << QByteArray("d\ne\n") << qint64{4} << "d";
    // An unfinished line goes on after Clear: what follows is the same line of the file.
    QTest::newRow("open last line") << QByteArray("a\nb\npar") << QByteArray("tial\nc\n") << qint64{3} << "tial";
    // The two-byte ending counts as one line, so two lines before give 3 for the next, and its
    // text comes without the carriage return.
    QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << QByteArray("c\r\n") << qint64{3} << "c";
    QTest::newRow("empty log") << QByteArray() << QByteArray("x\n") << qint64{1} << "x";
}

void TestLineNumbers::numbersFollowTheFileAfterClear()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, added);
    QFETCH(qint64, firstNumber);
    QFETCH(QString, firstText);
    WindowFixture f;
    const std::string log = f.showWithLog("n.log", before.toStdString());
    TFmSkarvel& w = *f.window;
    // Holds for the empty log too, where the file has no line yet.
    QCOMPARE(w.MFileList->fileLineNumber(0), 1);
    w.BtnClearClick();
    f.folder.append("n.log", added.toStdString());
    w.PrintFileStrings(w.currentLog().TargetLog);
    QCOMPARE(w.MFileList->lineText(0), firstText);
    QCOMPARE(w.MFileList->fileLineNumber(0), firstNumber);
    // A second Clear goes on counting; listing from the first byte again starts at 1.
    w.BtnClearClick();
    f.folder.append("n.log", "z\n");
    w.PrintFileStrings(w.currentLog().TargetLog);
    QCOMPARE(w.MFileList->lineText(0), QString("z"));
    // Each row's added bytes end in a newline, so z starts a fresh line. For "open last line" that
    // is 3 + 2 = 5: the file then reads a, b, partial, c, z.
    QCOMPARE(w.MFileList->fileLineNumber(0), firstNumber + added.count('\n'));
    f.dialogAnswer = QString::fromStdString(log);
    w.Open1Click();
    QCOMPARE(w.MFileList->fileLineNumber(0), 1);
}

void TestLineNumbers::gutterTakesRoomAndPaintsNumbers()
{
    WindowFixture f;
    f.showWithLog("g.log", numbered(1, 2000));
    TFmSkarvel& w = *f.window;
    textlist::LogView& view = *w.MFileList;
    // Kept from before the gutter appears, since switching it off must bring the viewport back to
    // exactly this place.
    const int plainX = view.viewport()->x();
    w.LineNumbers1->setChecked(true);
    QTRY_VERIFY(view.viewport()->x() > plainX);
    QTRY_VERIFY(w.Gutter1->isVisible());
    QTRY_COMPARE(w.Gutter1->width(), w.Gutter1->neededWidth());
    // Four-digit numbers need more room than three.
    QVERIFY(w.Gutter1->neededWidth() > QFontMetrics(view.font()).horizontalAdvance("999"));
    // Its numbers are drawn in the gutter: some pixels differ from the gutter's background.
    QImage image(w.Gutter1->size(), QImage::Format_RGB32);
    w.Gutter1->render(&image);
    // The pixel near the corner stands for the background, so the check needs it to be free of
    // ink.
    const QRgb back = image.pixel(1, 1);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += image.pixel(x, y) != back;
    QVERIFY(inked > 50);
    w.LineNumbers1->setChecked(false);
    QTRY_COMPARE(view.viewport()->x(), plainX);
    QVERIFY(!w.Gutter1->isVisible());
}

void TestLineNumbers::choiceIsKeptInThePreferencesFile()
{
    WindowFixture f;
    f.showWithLog("p.log", "a\n");
    QVERIFY(!f.window->LineNumbers1->isChecked());
    f.window->LineNumbers1->setChecked(true);
    settings::Preferences prefs(f.folder.path("Skarvel.prefs"));
    QVERIFY(prefs.load().isEmpty());
    // The fallback is false, so an entry that was never written fails here.
    QVERIFY(prefs.flag("view.lineNumbers", false));
    f.show();
    QVERIFY(f.window->LineNumbers1->isChecked());
    QVERIFY(f.window->Gutter1->isShown());
    // The entry lives in the View menu, and Go to line in the Edit menu with Ctrl+G.
    QCOMPARE(f.window->View1->menuAction()->text(), QString("&View"));
    QCOMPARE(f.window->GoToLine1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
    QVERIFY(f.window->Edit1->actions().contains(f.window->GoToLine1));
}

void TestLineNumbers::goToLine_data()
{
    // What is typed is a line number of the file, while selectedLine is a row counted from 0:
    // typed - cleared - 1, so 150 after 100 cleared lines is row 49.
    QTest::addColumn<int>("cleared"); // lines listed before a Clear
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("selectedLine"); // -1: refused
    QTest::addColumn<QString>("note");
    QTest::newRow("first") << 0 << "1" << qint64{0} << "";
    QTest::newRow("last") << 0 << "5000" << qint64{4999} << "";
    QTest::newRow("middle") << 0 << "2500" << qint64{2499} << "";
    QTest::newRow("past the end") << 0 << "5001" << qint64{-1} << "There is no line 5,001 in the list: it holds lines 1 to 5,000.";
    QTest::newRow("zero") << 0 << "0" << qint64{-1} << "There is no line 0 in the list: it holds lines 1 to 5,000.";
    QTest::newRow("nothing typed") << 0 << "" << qint64{-1} << "Type a line number.";
    QTest::newRow("after Clear") << 100 << "150" << qint64{49} << "";
    QTest::newRow("cleared away") << 100 << "50" << qint64{-1} << "There is no line 50 in the list: it holds lines 101 to 5,100.";
}

void TestLineNumbers::goToLine()
{
    QFETCH(int, cleared);
    QFETCH(QString, typed);
    QFETCH(qint64, selectedLine);
    QFETCH(QString, note);
    // The expected notes group digits as in 5,001, so the locale is set before the dialog words
    // them.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    WindowFixture f;
    f.showWithLog("go.log", numbered(1, cleared));
    TFmSkarvel& w = *f.window;
    if (cleared > 0)
        w.BtnClearClick();
    // Numbering goes on at cleared + 1, so each line's text names its own number in the file.
    f.folder.append("go.log", numbered(cleared + 1, cleared + 5000));
    w.PrintFileStrings(w.currentLog().TargetLog);
    tools::GoToLineDialog dialog(w.MFileList, &w.currentLog().listing);
    dialog.show();
    dialog.field()->setText(typed);
    dialog.accept();
    if (selectedLine < 0) {
        // A refused number leaves the dialog open with the reason in its note.
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.note()->text(), note);
        return;
    }
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    textlist::LogView& view = *w.MFileList;
    QCOMPARE(view.selection().begin().line, selectedLine);
    QCOMPARE(view.selectedText(), QString("line %1").arg(typed));
    QVERIFY(view.topLine() <= selectedLine);
    // The division drops a partly shown last row: 200 pixels with rows of 15 count as 13, so the
    // selected row must be wholly in view.
    QVERIFY(selectedLine < view.topLine() + view.viewport()->height() / view.rowHeight());
}

QTEST_MAIN(TestLineNumbers)
#include "tst_linenumbers.moc"
