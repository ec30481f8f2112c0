/*
 * Checks highlight rules by their effect on pixels and by what reaches the preferences file. The
 * painting tests list a log through WindowFixture, draw the list into an image, and sample a row's
 * background near its right edge or its darkest pixel on the left. The dialog tests arm a zero
 * timer before opening the modal dialog, since the call that opens it returns only once the
 * timer's code has closed it. The stubbed rule editor is static state shared by the tests, so it
 * is reset after each one.
 */
#include "WindowFixture.h"
#include "highlight/HighlightPrefs.h"
#include "settings/Preferences.h"
#include "tools/FindBar.h"
#include "highlight/HighlightsDialog.h"
#include "tools/LogFind.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QtTest>

using highlight::HighlightRule;

// Highlight rules on screen and in View > Highlights….
class TestHighlights : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this after each test function, failed ones included. The stubs set below capture
    // locals by reference, so one left in place would outlive what it refers to.
    void cleanup() { highlight::HighlightsDialog::setEditRule({}); }
    void rulesPaintTheRightColours_data();
    void rulesPaintTheRightColours();
    void findHighlightIsDrawnOnTop();
    void dialogAddsEditsReordersAndRemovesAndTheRulesPersist();
    void cancelLeavesTheRules();
    void damagedRulesGiveTheDefaultsAndOneMessage();
};

namespace {

QImage renderList(TFmSkarvel& w)
{
    // Only the viewport is drawn, so image coordinates start at the first visible row, without the
    // list's frame or scroll bars.
    QWidget* port = w.MFileList->viewport();
    QImage image(port->size(), QImage::Format_RGB32);
    port->render(&image);
    return image;
}

// A pixel of row `row` at the list's right edge, where no text reaches.
QColor rowBackground(TFmSkarvel& w, const QImage& image, int row)
{
    const int h = w.MFileList->rowHeight();
    // Half a row down keeps the sample clear of the neighbouring rows: with h = 16, row 1 is
    // sampled at y = 24.
    return image.pixelColor(image.width() - 3, row * h + h / 2);
}

// The darkest pixel of a row: black where text is drawn in the list's colour.
int darkestIn(TFmSkarvel& w, const QImage& image, int row)
{
    const int h = w.MFileList->rowHeight();
    // Starts at white, the highest grey value, so any darker pixel replaces it.
    int darkest = 255;
    for (int y = row * h; y < (row + 1) * h; ++y)
        for (int x = 0; x < image.width() / 2; ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

} // namespace

void TestHighlights::rulesPaintTheRightColours_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QColor>("background"); // invalid: the list's own
    QTest::addColumn<bool>("greyText");
    const std::vector<HighlightRule> defaults = highlight::defaultHighlightRules();
    QTest::newRow("error") << "12:00 ERROR disk full" << defaults[0].background << false;
    QTest::newRow("fatal any case") << "Fatal: gone" << defaults[0].background << false;
    QTest::newRow("warning") << "warning: slow" << defaults[1].background << false;
    // Both words match a rule, and WARN stands earlier in the text, yet the ERROR colour is
    // expected: the order of the rules decides, not the position in the line.
    QTest::newRow("first rule wins") << "WARN then ERROR" << defaults[0].background << false;
    // This rule changes only the text colour, so the background expected is the list's own.
    QTest::newRow("debug") << "debug: x=1" << QColor() << true;
    QTest::newRow("not a whole word") << "ERRORS=0 terror" << QColor() << false;
    QTest::newRow("plain") << "all is well" << QColor() << false;
}

void TestHighlights::rulesPaintTheRightColours()
{
    QFETCH(QString, line);
    QFETCH(QColor, background);
    QFETCH(bool, greyText);
    WindowFixture f;
    f.showWithLog("h.log", "plain first\n" + line.toStdString() + "\n");
    TFmSkarvel& w = *f.window;
    const QImage image = renderList(w);
    const QColor base = w.MFileList->palette().color(QPalette::Base);
    // Row 0 matches no rule and serves as the control: a rule that leaked into other rows would
    // show here.
    QCOMPARE(rowBackground(w, image, 0), base);
    QCOMPARE(rowBackground(w, image, 1), background.isValid() ? background : base);
    QVERIFY(darkestIn(w, image, 0) < 0x40);
    // The gap between 0x40 and 0x60 keeps the two cases apart: black text must have a pixel below
    // the first, grey text none below the second.
    if (greyText)
        QVERIFY(darkestIn(w, image, 1) >= 0x60);
    else
        QVERIFY(darkestIn(w, image, 1) < 0x40);
}

void TestHighlights::findHighlightIsDrawnOnTop()
{
    WindowFixture f;
    f.showWithLog("f.log", "ERROR there and there\n");
    TFmSkarvel& w = *f.window;
    w.activateWindow();
    w.Find1->setDebounce(0);
    w.Find1->open();
    w.Find1->bar()->field()->setText("there");
    // The matches must be in before the list is drawn, or the image would show the rule's colour
    // alone.
    QTRY_VERIFY(w.Find1->current().has_value());
    const QImage image = renderList(w);
    // Inside the second match (the first is the selection) the find colour shows, past the
    // text the rule's red.
    QFontMetrics metrics(w.MFileList->font());
    const int x = 2 + metrics.horizontalAdvance("ERROR there and ") + 2;
    // The bottom pixel line of row 0: the letters of "there" do not descend, so the sample meets
    // background and not a glyph.
    const int y = w.MFileList->rowHeight() - 1;
    QCOMPARE(image.pixelColor(x, y), QColor(0xFF, 0xE4, 0x5C));
    QCOMPARE(rowBackground(w, image, 0), highlight::defaultHighlightRules()[0].background);
}

void TestHighlights::dialogAddsEditsReordersAndRemovesAndTheRulesPersist()
{
    WindowFixture f;
    f.showWithLog("d.log", "timeout reached\n");
    TFmSkarvel& w = *f.window;
    const HighlightRule timeout{{"timeout", true, false}, QColor(), QColor(0x20, 0x40, 0xFF)};
    const HighlightRule edited{{"time(out)?", false, true}, QColor(Qt::white), QColor(0x20, 0x40, 0xFF)};
    // Armed before Highlights1Click, which blocks in the dialog's own event loop; that loop is
    // what fires the timer.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<highlight::HighlightsDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->list()->count(), 3);
        // Added after the current rule (the first), edited, moved to the top, one default removed.
        highlight::HighlightsDialog::setEditRule([&](QWidget*, const HighlightRule&) { return timeout; });
        // With the defaults as E, W, D, the list goes E, timeout, W, D after the add, then edited,
        // E, W, D after the move; row 3 is then D, and removing it leaves edited, E, W.
        dialog->addRule();
        QCOMPARE(dialog->list()->currentRow(), 1);
        highlight::HighlightsDialog::setEditRule([&](QWidget*, const HighlightRule& r) {
            // A failing QCOMPARE does a bare return, which does not compile in a lambda that
            // returns a rule, so it sits in a void one of its own.
            [&] { QCOMPARE(r, timeout); }();
            return edited;
        });
        dialog->editRule();
        dialog->moveRule(-1);
        dialog->moveRule(-1); // already first: stays
        dialog->list()->setCurrentRow(3);
        dialog->removeRule();
        QCOMPARE(dialog->list()->item(0)->text(), QString("time(out)?   (regular expression)"));
        dialog->accept();
    });
    w.Highlights1Click();
    const std::vector<highlight::HighlightRule> defaults = highlight::defaultHighlightRules();
    const std::vector<HighlightRule> expected{edited, defaults[0], defaults[1]};
    QCOMPARE(w.Highlighter1.rules(), expected);
    QCOMPARE(rowBackground(w, renderList(w), 0), QColor(0x20, 0x40, 0xFF));
    // Kept in the preferences file, and read back by the next window.
    settings::Preferences prefs(f.folder.path("Skarvel.prefs"));
    QVERIFY(prefs.load().isEmpty());
    QCOMPARE(prefs.value("highlight.count"), std::string("3"));
    // Entries count from 1 in rule order, each holding a kind mark, text colour, background and
    // pattern.
    QCOMPARE(prefs.value("highlight.1"), std::string("r;#ffffff;#2040ff;time(out)?"));
    f.show();
    // Read through f.window because w was bound to the window before this one.
    QCOMPARE(f.window->Highlighter1.rules(), expected);
    QVERIFY(f.messages.isEmpty());
}

void TestHighlights::cancelLeavesTheRules()
{
    WindowFixture f;
    f.showWithLog("c.log", "x\n");
    TFmSkarvel& w = *f.window;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<highlight::HighlightsDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // The removal touches only the dialog's own list; reject must drop it.
        dialog->removeRule();
        dialog->reject();
    });
    w.Highlights1Click();
    QCOMPARE(w.Highlighter1.rules(), highlight::defaultHighlightRules());
    // The file's absence shows that neither opening the window nor cancelling writes preferences.
    QVERIFY(!QFile::exists(QString::fromStdString(f.folder.path("Skarvel.prefs"))));
}

void TestHighlights::damagedRulesGiveTheDefaultsAndOneMessage()
{
    WindowFixture f;
    // Written before the window is shown, as the rules are read at start. Only the second entry
    // lacks the four fields, yet the first is not kept either: one bad entry gives the whole
    // default set.
    f.folder.write("Skarvel.prefs", "highlight.count=2\nhighlight.1=-;-;#ff0000;x\nhighlight.2=no rule\n");
    f.showWithLog("m.log", "x\n");
    QCOMPARE(f.window->Highlighter1.rules(), highlight::defaultHighlightRules());
    QTRY_COMPARE(f.messages.size(), 1);
    QVERIFY(f.messages[0].contains("highlight rules"));
}

QTEST_MAIN(TestHighlights)
#include "tst_highlights.moc"
