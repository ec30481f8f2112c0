/*
 * Drives a real log window through View > Terminal colours and checks the four places the setting
 * reaches: list text and clipboard, preferences file, find and filter, painted pixels. Each test
 * builds its own ColourFixture, which writes a log, shows it and hands back the window; the test
 * then toggles the action and reads the result. Searching ends some time after the call that
 * starts it, so those checks poll with QTRY macros, while painting is checked on an image rendered
 * on demand.
 */
#include "WindowFixture.h"
#include "settings/Preferences.h"
#include "tools/FindBar.h"
#include "highlight/HighlightRules.h"
#include "tools/LogFilter.h"
#include "tools/LogFind.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

// Terminal colours: escape sequences drawn as their colours, left out of what is copied and
// matched; View > Terminal colours off shows them as symbols.
class TestTerminalColours : public QObject {
    Q_OBJECT
private slots:
    void copyTakesTheTextWithoutEscapesAndOffShowsSymbols();
    void choiceIsKeptInThePreferencesFile();
    void findAndFilterMatchTheShownText();
    void coloursArePaintedAndARuleWinsOverThem();
};

namespace {

const std::string kColoured = "\x1b[1;38;2;255;0;0mERROR\x1b[0m disk\x1b]0;a title of some length\x07 full\n"
                              "ER\x1b[0mROR split\n"
                              "\x1b[32mok\x1b[m 0m\n";

struct ColourFixture : WindowFixture {
    TFmSkarvel& showLog(const std::string& contents)
    {
        showWithLog("colours.log", contents);
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("window not active");
        // No typing delay before a search or filter starts; the work itself still has to be waited
        // for.
        window->Find1->setDebounce(0);
        window->Filter1->setDebounce(0);
        return *window;
    }
    textlist::LogView& view() { return *window->MFileList; }
    QString copyAll()
    {
        view().selectAll();
        // Emptied first, so a copy that does nothing yields an empty string and not the text of an
        // earlier copy.
        QApplication::clipboard()->clear();
        view().copy();
        return QApplication::clipboard()->text();
    }
    void find(const QString& text)
    {
        window->Find1->open();
        window->Find1->bar()->field()->setText(text);
    }
};

QImage renderList(textlist::LogView& view)
{
    QWidget* port = view.viewport();
    QImage image(port->size(), QImage::Format_RGB32);
    port->render(&image);
    return image;
}

// How many pixels of row `row` are near colour c.
int pixelsNear(textlist::LogView& view, const QImage& image, int row, QColor c)
{
    // Rows are measured from the top of the image, so `row` is a list row only while the view is
    // not scrolled.
    const int h = view.rowHeight();
    int n = 0;
    for (int y = row * h; y < (row + 1) * h; ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            // The three channel differences are summed before the comparison: against (0, 205, 0),
            // a pixel (10, 190, 10) differs by 35 and counts, one differing by 40 does not.
            n += std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 40;
        }
    return n;
}

} // namespace

void TestTerminalColours::copyTakesTheTextWithoutEscapesAndOffShowsSymbols()
{
    ColourFixture f;
    TFmSkarvel& w = f.showLog(kColoured);
    QVERIFY(w.TerminalColours1->isChecked());
    QVERIFY(w.View1->actions().contains(w.TerminalColours1));
    QCOMPARE(f.lines(), QStringList({"ERROR disk full", "ERROR split", "ok 0m"}));
    QCOMPARE(f.copyAll(), QString("ERROR disk full\nERROR split\nok 0m"));
    // A selection within a line takes the columns shown, however many bytes the escapes took.
    f.view().selectRange({0, 6}, {0, 15});
    QCOMPARE(f.view().selectedText(), QString("disk full"));

    w.TerminalColours1->setChecked(false);
    QVERIFY(f.view().selection().isEmpty()); // its columns meant other text
    // U+241B is the visible symbol for escape, as U+2407 below is for bell.
    const QString esc = QString(QChar(0x241B));
    QCOMPARE(f.lines(), QStringList({esc + "[1;38;2;255;0;0mERROR" + esc + "[0m disk" + esc + "]0;a title of some length" +
                                         QChar(0x2407) + " full",
                                     "ER" + esc + "[0mROR split", esc + "[32mok" + esc + "[m 0m"}));
    QCOMPARE(f.copyAll(), f.lines().join('\n'));
}

void TestTerminalColours::choiceIsKeptInThePreferencesFile()
{
    ColourFixture f;
    f.showLog(kColoured);
    f.window->TerminalColours1->setChecked(false);
    settings::Preferences prefs(f.folder.path("Skarvel.prefs"));
    QVERIFY(prefs.load().isEmpty());
    // The fallback is true, so a missing entry fails here too; only a stored false passes.
    QVERIFY(!prefs.flag("view.terminalColours", true));
    f.show();
    QVERIFY(!f.window->TerminalColours1->isChecked());
    QCOMPARE(f.window->MFileList->escapes(), terminal::Escapes::Shown);
    QVERIFY(f.lines().front().startsWith(QChar(0x241B)));
}

void TestTerminalColours::findAndFilterMatchTheShownText()
{
    ColourFixture f;
    TFmSkarvel& w = f.showLog(kColoured);
    f.find("error");
    // Each count expected in this test differs from the one before it (2, 1, 3, 1, 2), so a result
    // left from the previous step cannot pass.
    QTRY_VERIFY(!w.Find1->isSearching() && w.Find1->matchCount() == 2);
    QCOMPARE(f.view().selectedText(), QString("ERROR")); // the current match, as shown
    QCOMPARE(w.Find1->matchLine(1), qint64{1});
    w.Filter1->setShow(search::Show::Matching);
    QTRY_COMPARE(f.view().rowCount(), qint64{2});

    // Bytes of the escapes are no text; shown as symbols, they are, and split what they stand in.
    f.find("0m");
    QTRY_VERIFY(!w.Find1->isSearching() && w.Find1->matchCount() == 1);
    QCOMPARE(w.Find1->matchLine(0), qint64{2});
    w.TerminalColours1->setChecked(false);
    QTRY_VERIFY(!w.Find1->isSearching() && w.Find1->matchCount() == 3);
    QTRY_COMPARE(f.view().rowCount(), qint64{3});
    f.find("ERROR");
    QTRY_VERIFY(!w.Find1->isSearching() && w.Find1->matchCount() == 1);
    QTRY_COMPARE(f.view().rowCount(), qint64{1});
    w.TerminalColours1->setChecked(true);
    QTRY_VERIFY(!w.Find1->isSearching() && w.Find1->matchCount() == 2);
    QTRY_COMPARE(f.view().rowCount(), qint64{2});
}

void TestTerminalColours::coloursArePaintedAndARuleWinsOverThem()
{
    ColourFixture f;
    // Row 0 on the terminal's blue, row 1 too but a rule (ERROR on red) colours it, row 2 green
    // text in reverse (a green background), row 3 true-colour text.
    TFmSkarvel& w = f.showLog("\x1b[44mWWWWWWWW\x1b[0m\n"
                              "\x1b[44mERROR WWWWWWWW\x1b[0m\n"
                              "\x1b[7;32mWWWWWWWW\x1b[27m\n"
                              "\x1b[38;2;200;0;200mWWWWWWWW\n");
    const QColor blue(0x00, 0x00, 0xEE);
    const QColor green(0x00, 0xCD, 0x00);
    const QColor purple(200, 0, 200);
    const QColor ruleRed = highlight::defaultHighlightRules()[0].background;
    QImage image = renderList(f.view());
    QVERIFY(pixelsNear(f.view(), image, 0, blue) > 50);
    // Exactly none: the rule's colour also covers the W's after ERROR.
    QCOMPARE(pixelsNear(f.view(), image, 1, blue), 0);
    QVERIFY(pixelsNear(f.view(), image, 1, ruleRed) > 50);
    QVERIFY(pixelsNear(f.view(), image, 2, green) > 50);
    // A low bar, since only the glyph strokes are purple here, while the rows above have filled
    // backgrounds.
    QVERIFY(pixelsNear(f.view(), image, 3, purple) > 5);

    w.TerminalColours1->setChecked(false);
    image = renderList(f.view());
    QCOMPARE(pixelsNear(f.view(), image, 0, blue), 0);
    QCOMPARE(pixelsNear(f.view(), image, 2, green), 0);
    QCOMPARE(pixelsNear(f.view(), image, 3, purple), 0);
}

QTEST_MAIN(TestTerminalColours)
#include "tst_terminalcolours.moc"
