/*
 * Drives the main window through a fixture built anew in each test, which holds a folder, the
 * settings file in it, the messages shown and the answer the Open dialog will give. A test writes
 * logs and settings first, because the window reads them as it starts, then shows the window and
 * acts on its controls or calls its handlers. It then compares caption, listed lines, read
 * position and saved settings. Where a timer step matters, its handler is called directly, so the
 * result does not depend on elapsed time. The layout tests work on geometry and font metrics
 * instead, over slider values and window sizes.
 */
#include "WindowFixture.h"
#include "about/FmAbout.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QtTest>

// Slots ending in _data supply the rows for the test of the same name, which builds a fresh
// fixture for each row.
class TestFmSkarvel : public QObject {
    Q_OBJECT
private slots:
    void captionIsSetAgainAfterOpenSetItsOwnForm();
    void captionWithoutSettings();
    void startUpListsTheConfiguredLog();
    void startUpCaptionNamesTheEncodingOfAByteOrderMark();
    void startUpTakesTheEncoding();
    void storedSpeedsGoThroughTheSliders_data();
    void storedSpeedsGoThroughTheSliders();
    void layoutAndTabOrder();
    void controlsKeepToTheirEdges();
    void speedLabelsShowTheirWholeText_data();
    void speedLabelsShowTheirWholeText();
    void radioCaptionsShowWhole_data();
    void radioCaptionsShowWhole();
    void noControlCoversAnother_data();
    void noControlCoversAnother();
    void windowIsCentred();
    void openListsTheChosenFileAndSaves();
    void cancelledOpenAfterAChoiceListsThatFileAgain();
    void failedOpenKeepsListAndReadPos();
    void pathWithALineBreakIsRefused_data();
    void pathWithALineBreakIsRefused();
    void relativeTargetLiesBesideTheSettings_data();
    void relativeTargetLiesBesideTheSettings();
    void clearShowsOnlyNewLines();
    void unreadableTargetAtStartIsReported();
    void closeSavesAndAFailedSaveStillCloses();
    void closeWithoutSettingsFileCreatesIt();
    void aboutShowsTheAboutWindow();
    void listIsReadOnly();
};

// With no settings file there is no target, so the caption has neither file name nor dash, and
// nothing is reported as an error.
void TestFmSkarvel::captionWithoutSettings()
{
    WindowFixture f;
    TFmSkarvel& w = f.show();
    QCOMPARE(w.windowTitle(), QString("Skarvel by ZUK : idle"));
    QCOMPARE(w.MFileList->lineCount(), 0);
    QCOMPARE(w.Label1->text(), QString("Chk:"));
    QCOMPARE(w.Label2->text(), QString("Upd:"));
    QVERIFY(w.RBANSI->isChecked());
    QVERIFY(!w.CheckingTimer->isActive());
    QVERIFY(f.messages.isEmpty());
}

void TestFmSkarvel::startUpListsTheConfiguredLog()
{
    WindowFixture f;
    const std::string log = f.showWithLog("server.log", "first\r\nsecond\nthird");
    TFmSkarvel& w = *f.window;
    QCOMPARE(w.windowTitle(), QString("Skarvel by ZUK - server.log : idle"));
    QCOMPARE(f.lines(), QStringList({"first", "second", "third"}));
    // ReadPos counts bytes of the file, not characters shown: "first\r\n" is 7, "second\n" is 7
    // and "third" is 5, which makes 19. The CR counts although the list drops it, and so does a
    // last line without a line end.
    QCOMPARE(w.currentLog().listed.ReadPos, 19);
    QCOMPARE(follow::statusWord(w.currentLog().Status), QString("idle")); // watching never starts on its own
    QVERIFY(!w.SystemTimer->isActive());
}

void TestFmSkarvel::startUpCaptionNamesTheEncodingOfAByteOrderMark()
{
    // Before any tick: the caption is right from the first show.
    WindowFixture f;
    // The length is passed because the text holds zero bytes, at which a plain C string would
    // stop. The literal is split after \xFE because the letter a would otherwise be read as
    // another hex digit. The six bytes are the mark, then "a" and a line feed at two bytes each.
    f.showWithLog("wide.log", std::string("\xFF\xFE" "a\0\n\0", 6));
    TFmSkarvel& w = *f.window;
    QCOMPARE(w.windowTitle(), QString("Skarvel by ZUK - wide.log (UTF-16 LE, from its byte order mark) : idle"));
    QCOMPARE(f.lines(), QStringList({"a"}));
}

void TestFmSkarvel::startUpTakesTheEncoding()
{
    WindowFixture f;
    settings::Settings s;
    // Three Cyrillic letters in six bytes: a reader that takes one byte for one character would
    // list six characters, so the comparison below tells the encodings apart.
    s.TargetLog = f.folder.write("u.log", "\xD0\xBF\xD1\x80\xD0\xB8\n");
    s.encoding = platform::Encoding::Utf8;
    f.writeSettings(s);
    TFmSkarvel& w = f.show();
    QVERIFY(w.RBUTF8->isChecked());
    QVERIFY(!w.RBANSI->isChecked());
    QCOMPARE(f.lines(), QStringList({QString::fromUtf8("при")}));
}

// The stored number reaches the speed fields, the labels and the timer intervals by way of the
// sliders, whose range of 10 to 999 does the clamping.
void TestFmSkarvel::storedSpeedsGoThroughTheSliders_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("speed");
    // A QSlider signals only a changed value. The slider already stands at 300, so nothing
    // rewrites the label and it keeps its bare prefix, though speed and interval are 300 all the
    // same.
    QTest::newRow("default 300 fires nothing") << 300 << "Chk:" << 300;
    QTest::newRow("5 is clamped to 10") << 5 << "Chk:10ms" << 10;
    QTest::newRow("negative") << -40 << "Chk:10ms" << 10;
    QTest::newRow("too large") << 5000 << "Chk:999ms" << 999;
    QTest::newRow("in range") << 120 << "Chk:120ms" << 120;
}

void TestFmSkarvel::storedSpeedsGoThroughTheSliders()
{
    QFETCH(int, stored);
    QFETCH(QString, label);
    QFETCH(int, speed);
    WindowFixture f;
    // The same number is stored for both speeds, so one row checks both sliders.
    f.writeSettings("", stored, stored);
    TFmSkarvel& w = f.show();
    QCOMPARE(w.Label1->text(), label);
    // The labels differ in their prefix alone, so "Chk:10ms" becomes the expected "Upd:10ms".
    QCOMPARE(w.Label2->text(), QString(label).replace("Chk:", "Upd:"));
    // The fields must hold the clamped value: a stored 5 ends as 10 here, in the timer and on the
    // slider.
    QCOMPARE(w.CheckingSpeed, speed);
    QCOMPARE(w.UpdatingSpeed, speed);
    QCOMPARE(w.CheckingTimer->interval(), speed);
    QCOMPARE(w.SystemTimer->interval(), speed);
    QCOMPARE(w.TBSpeed1->value(), speed);
}

// Pins the default geometry in client coordinates, then the menu order, then the order in which
// Tab visits the controls.
void TestFmSkarvel::layoutAndTabOrder()
{
    WindowFixture f;
    TFmSkarvel& w = f.show();
    QCOMPARE(w.centralWidget()->size(), QSize(655, 434));
    // A widget's geometry counts from its parent, so the list's corner is mapped to the central
    // widget to be measured from the same origin as the other controls.
    QCOMPARE(QRect(w.MFileList->mapTo(w.centralWidget(), QPoint(0, 0)), w.MFileList->size()), QRect(2, 2, 598, 429));
    QCOMPARE(w.BtnStart->geometry(), QRect(607, 2, 41, 29));
    QCOMPARE(w.BtnStart->text(), QString("Watch"));
    QCOMPARE(w.RBANSI->geometry(), QRect(603, 42, 50, 17));
    QCOMPARE(w.RBUTF8->geometry(), QRect(603, 59, 52, 17));
    QCOMPARE(w.TBSpeed1->geometry(), QRect(619, 96, 27, 144));
    QCOMPARE(w.TBSpeed2->geometry(), QRect(619, 256, 27, 144));
    QCOMPARE(w.BtnClear->geometry(), QRect(607, 402, 41, 29));
    QCOMPARE(w.BtnClear->text(), QString("Clear"));
    QCOMPARE(w.Label1->pos(), QPoint(601, 85));
    QCOMPARE(w.Label2->pos(), QPoint(601, 242));
    QCOMPARE(w.TBSpeed1->minimum(), 10);
    QCOMPARE(w.TBSpeed1->maximum(), 999);
    QVERIFY(w.TBSpeed1->invertedAppearance()); // 10 at the top

    QCOMPARE(w.re1->title(), QString("&File"));
    QCOMPARE(w.Open1->text(), QString("&Open"));
    QCOMPARE(w.Exit1->text(), QString("E&xit"));
    QCOMPARE(w.About1->text(), QString("&About"));
    // File, Edit, View, About, in that order.
    QCOMPARE(w.MainMenu1->actions().size(), 4);
    QCOMPARE(w.MainMenu1->actions().at(0)->menu(), w.re1);
    QCOMPARE(w.MainMenu1->actions().at(1)->menu(), w.Edit1);
    QCOMPARE(w.MainMenu1->actions().at(2)->menu(), w.View1);
    QCOMPARE(w.MainMenu1->actions().at(3), w.About1);

    QCOMPARE(w.focusWidget(), static_cast<QWidget*>(w.MFileList));
    const QList<QWidget*> order = {w.MFileList, w.BtnStart, w.TBSpeed1, w.TBSpeed2, w.BtnClear, w.RBANSI};
    // The control after each entry of order, at the same index; RBUTF8 ends the walk and so
    // appears only here.
    QWidget* expectedNext[] = {w.BtnStart, w.TBSpeed1, w.TBSpeed2, w.BtnClear, w.RBANSI, w.RBUTF8};
    for (int i = 0; i < order.size(); ++i) {
        QWidget* next = order[i]->nextInFocusChain();
        // The focus chain also holds widgets that Tab passes over, such as hidden ones or those
        // with no focus policy. It is a ring, so the walk ends at the latest back at the control
        // it left, provided that one is visible and takes focus.
        while (next->focusPolicy() == Qt::NoFocus || !next->isVisible())
            next = next->nextInFocusChain();
        QCOMPARE(next, expectedNext[i]);
    }
}

// Enlarges the window by 100 by 50 and checks which edges each control follows. The list grows
// both ways, from 598 by 429 to 698 by 479; the right-hand column moves by 100 and keeps its size.
void TestFmSkarvel::controlsKeepToTheirEdges()
{
    WindowFixture f;
    TFmSkarvel& w = f.show();
    w.resize(w.width() + 100, w.height() + 50);
    // Retries, because the layout may pass the new size on to the central widget only after events
    // are handled.
    QTRY_COMPARE(w.centralWidget()->size(), QSize(755, 484));
    QCOMPARE(QRect(w.MFileList->mapTo(w.centralWidget(), QPoint(0, 0)), w.MFileList->size()), QRect(2, 2, 698, 479));
    QCOMPARE(w.BtnStart->geometry(), QRect(707, 2, 41, 29));
    // Sideways only: the slider's top stays at 256 and its height at 144.
    QCOMPARE(w.TBSpeed2->geometry(), QRect(719, 256, 27, 144));
    QCOMPARE(w.Label1->pos(), QPoint(701, 85));
    // Clear follows the bottom edge as well, from 402 to 452.
    QCOMPARE(w.BtnClear->geometry(), QRect(707, 452, 41, 29));
}

namespace {

// Where the ink of text lies in label, as the label draws it (its font, alignment, margins).
QRect inkOf(const QLabel* label, const QString& text)
{
    const QFontMetrics metrics(label->font());
    // The box of the whole text line, placed inside the label's contents by the label's own
    // alignment.
    const QRect line =
        QStyle::alignedRect(Qt::LeftToRight, label->alignment(), metrics.size(0, text), label->contentsRect());
    // tightBoundingRect measures from the baseline, with negative values above it, so the ascent
    // is added to the line's top. With the line at 0, an ascent of 12 and ink starting at -9, the
    // ink begins at 3.
    return metrics.tightBoundingRect(text).translated(line.left(), line.top() + metrics.ascent());
}

} // namespace

void TestFmSkarvel::speedLabelsShowTheirWholeText_data()
{
    QTest::addColumn<int>("which"); // 1: Label1 over TBSpeed1, 2: Label2 over TBSpeed2
    QTest::addColumn<QString>("prefix");
    QTest::newRow("Label1") << 1 << "Chk:";
    QTest::newRow("Label2") << 2 << "Upd:";
}

// At the default size each label, for every value its slider can take, keeps its text inside
// itself and itself inside the client area (right of the list, which it must not cover).
void TestFmSkarvel::speedLabelsShowTheirWholeText()
{
    QFETCH(int, which);
    QFETCH(QString, prefix);
    WindowFixture f;
    TFmSkarvel& w = f.show();
    QLabel* label = which == 1 ? w.Label1 : w.Label2;
    QSlider* slider = which == 1 ? w.TBSpeed1 : w.TBSpeed2;
    const QRect client = w.centralWidget()->rect();
    QCOMPARE(client.size(), QSize(TFmSkarvel::kClientWidth, TFmSkarvel::kClientHeight));
    int widest = 0;
    for (int ms = 10; ms <= 999; ++ms) {
        // The slider starts at 300 and the loop at 10, so every step changes the value and makes
        // the label write its text again.
        slider->setValue(ms);
        const QString text = prefix + QString::number(ms) + "ms";
        QCOMPARE(label->text(), text);
        // inkOf answers in the label's own coordinates; adding the label's position makes the
        // result comparable with its geometry.
        const QRect ink = inkOf(label, text).translated(label->pos());
        QVERIFY2(label->geometry().contains(ink), qPrintable(text));
        QVERIFY2(client.contains(label->geometry()), qPrintable(text));
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(text));
        // Tabs1 is the box to the left, and right() is its last pixel inside, so the label has to
        // start strictly beyond it.
        QVERIFY2(label->x() > w.Tabs1->geometry().right(), qPrintable(text));
        // right() names the last pixel inside a QRect, so 1 is added to get an extent that can be
        // set against the client width.
        widest = std::max(widest, ink.right() + 1);
    }
    qInfo("%s: text reaches x = %d of %d, font %s", qPrintable(prefix), widest, client.width(),
          qPrintable(label->font().toString()));
}

void TestFmSkarvel::radioCaptionsShowWhole_data()
{
    QTest::addColumn<bool>("utf8");
    QTest::newRow("ANSI") << false;
    QTest::newRow("UTF-8") << true;
}

// Each radio button keeps its caption, as its style lays it out, inside its own geometry.
void TestFmSkarvel::radioCaptionsShowWhole()
{
    QFETCH(bool, utf8);
    WindowFixture f;
    TFmSkarvel& w = f.show();
    QRadioButton* radio = utf8 ? w.RBUTF8 : w.RBANSI;
    QStyleOptionButton option;
    // initFrom copies state, rectangle, palette and font metrics from the widget but not the
    // caption, which is why the text is set by hand.
    option.initFrom(radio);
    option.text = radio->text();
    // The part of the button the style leaves for the caption, beside the round indicator.
    const QRect room = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
    const QFontMetrics metrics(radio->font());
    // TextShowMnemonic keeps an ampersand that marks a shortcut from being counted as a visible
    // character.
    const QRect line = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignLeft | Qt::AlignVCenter,
                                           metrics.size(Qt::TextShowMnemonic, radio->text()), room);
    const QRect ink = metrics.tightBoundingRect(radio->text()).translated(line.left(), line.top() + metrics.ascent());
    QVERIFY2(radio->rect().contains(ink), qPrintable(radio->text()));
    // Both sides are last pixels inside their rectangles, so equality still fits.
    QVERIFY2(line.right() <= radio->rect().right(), qPrintable(radio->text()));
    QVERIFY(radio->sizeHint().width() <= radio->width()); // what the style asks for the caption whole
    qInfo("%s: needs %d of %d, font %s", qPrintable(radio->text()), radio->sizeHint().width(), radio->width(),
          qPrintable(radio->font().toString()));
}

void TestFmSkarvel::noControlCoversAnother_data()
{
    QTest::addColumn<QSize>("asked"); // the window's size asked for, beyond the menu bar
    QTest::addColumn<QSize>("client");
    const QSize minimum(TFmSkarvel::kMinClientWidth, TFmSkarvel::kMinClientHeight);
    QTest::newRow("default") << QSize(655, 434) << QSize(655, 434);
    QTest::newRow("minimum") << minimum << minimum;
    // Both directions are held at the minimum here; the two rows below hold back one direction
    // each, so 100 by 600 keeps its 600 and 900 by 200 keeps its 900.
    QTest::newRow("smaller than the minimum") << QSize(1, 1) << minimum;
    QTest::newRow("narrow") << QSize(100, 600) << QSize(minimum.width(), 600);
    QTest::newRow("low") << QSize(900, 200) << QSize(900, minimum.height());
}

// However the window is sized, and whatever the labels show, the controls stay inside the client
// area and apart.
void TestFmSkarvel::noControlCoversAnother()
{
    QFETCH(QSize, asked);
    QFETCH(QSize, client);
    WindowFixture f;
    TFmSkarvel& w = f.show();
    // The main window's height takes in the menu bar, so that is added to leave the asked height
    // for the central widget.
    w.resize(asked.width(), asked.height() + w.menuBar()->height());
    QTRY_COMPARE(w.centralWidget()->size(), client);
    const QList<std::pair<QWidget*, const char*>> controls = {
        {w.MFileList, "MFileList"}, {w.BtnStart, "BtnStart"}, {w.RBANSI, "RBANSI"},
        {w.RBUTF8, "RBUTF8"},       {w.Label1, "Label1"},     {w.TBSpeed1, "TBSpeed1"},
        {w.Label2, "Label2"},       {w.TBSpeed2, "TBSpeed2"}, {w.BtnClear, "BtnClear"}};
    // Texts of two and of three digits, with both ends of the slider range among them.
    for (int ms : {10, 100, 555, 999}) {
        w.TBSpeed1->setValue(ms);
        w.TBSpeed2->setValue(ms);
        for (int i = 0; i < controls.size(); ++i) {
            const QRect a = controls[i].first->geometry();
            // Checked before the overlap, because a control shrunk to nothing would be apart from
            // the others without being usable.
            QVERIFY2(!a.isEmpty() && w.centralWidget()->rect().contains(a), controls[i].second);
            // Starting at i + 1 compares each pair once: 36 pairs for the 9 controls.
            for (int j = i + 1; j < controls.size(); ++j) {
                QVERIFY2(!a.intersects(controls[j].first->geometry()),
                         qPrintable(QString("%1 and %2 at %3 ms").arg(controls[i].second, controls[j].second).arg(ms)));
            }
        }
    }
}

// Measures the outer frame, title bar included, against the full screen and not the area left free
// by panels. Each half is rounded down separately, as in the expected values here.
void TestFmSkarvel::windowIsCentred()
{
    WindowFixture f;
    TFmSkarvel& w = f.show();
    const QSize screen = w.screen()->geometry().size();
    const QRect frame = w.frameGeometry();
    QCOMPARE(frame.left(), screen.width() / 2 - frame.width() / 2);
    QCOMPARE(frame.top(), screen.height() / 2 - frame.height() / 2);
}

void TestFmSkarvel::openListsTheChosenFileAndSaves()
{
    WindowFixture f;
    const std::string a = f.folder.write("a.log", "a1\na2\n");
    // The equals sign in the name has to survive the trip through the settings file, which is read
    // back at the end.
    const std::string b = f.folder.write("b=c.log", "b1\n");
    f.writeSettings(a);
    TFmSkarvel& w = f.show();
    // The answer must be set before Open1Click, which asks for it during the call.
    f.dialogAnswer = QString::fromStdString(b);
    w.Open1Click();
    QCOMPARE(f.lines(), QStringList({"b1"}));
    // Counted from the start of the new file: "b1\n" is 3 bytes, whatever position a.log had
    // reached.
    QCOMPARE(w.currentLog().listed.ReadPos, 3);
    QCOMPARE(w.windowTitle(), QString("Skarvel by ZUK - b=c.log : idle"));
    settings::Settings saved;
    // Read while the window is still open, so it is Open that saved the choice and not the
    // closing.
    settings::LoadConfig(f.folder.path("Skarvel.conf"), saved);
    QCOMPARE(saved.TargetLog, b);
}

// Cancelling does not leave the list alone once a file has been chosen in this run: that file is
// listed afresh from its first byte. The line appended in between therefore appears, and the
// position reaches 3 + 3 + 3 = 9.
void TestFmSkarvel::cancelledOpenAfterAChoiceListsThatFileAgain()
{
    WindowFixture f;
    const std::string a = f.folder.write("a.log", "a1\na2\n");
    TFmSkarvel& w = f.show();
    f.dialogAnswer = QString::fromStdString(a);
    w.Open1Click();
    f.folder.append("a.log", "a3\n");
    f.dialogAnswer.reset(); // cancelled: the dialog still holds a.log
    w.Open1Click();
    QCOMPARE(f.lines(), QStringList({"a1", "a2", "a3"}));
    QCOMPARE(w.currentLog().listed.ReadPos, 9);
}

// Two ways for Open to come to nothing: a cancel with no earlier choice, and a name with no file
// behind it. In both, target, lines and read position stay as they were.
void TestFmSkarvel::failedOpenKeepsListAndReadPos()
{
    WindowFixture f;
    const std::string a = f.showWithLog("a.log", "a1\n");
    TFmSkarvel& w = *f.window;
    // Any value but 0 would do; it shows that Open resets the sum even when it is cancelled.
    w.currentLog().CurrentSum = 77;
    // Taken after the start, so the comparison below covers only what the two Open calls do.
    const QByteArray before = f.folder.read(f.folder.path("Skarvel.conf")).c_str();

    f.dialogAnswer.reset(); // cancelled, nothing chosen in this run
    w.Open1Click();
    QCOMPARE(w.currentLog().TargetLog, a);
    QCOMPARE(w.currentLog().listed.ReadPos, 3);
    QCOMPARE(w.currentLog().CurrentSum, 0);
    QCOMPARE(f.lines(), QStringList({"a1"}));
    QCOMPARE(w.windowTitle(), QString("Skarvel by ZUK - a.log : idle"));

    f.dialogAnswer = QString::fromStdString(f.folder.path("gone.log"));
    w.Open1Click();
    QCOMPARE(w.currentLog().TargetLog, a);
    QCOMPARE(f.lines(), QStringList({"a1"}));
    QCOMPARE(QByteArray(f.folder.read(f.folder.path("Skarvel.conf")).c_str()), before); // nothing saved
    // Nothing appended twice at the next display step.
    w.PrintFileStrings(w.currentLog().TargetLog);
    // The read position still stands at the end of a.log, so this step finds no bytes to add.
    QCOMPARE(f.lines(), QStringList({"a1"}));
}

void TestFmSkarvel::pathWithALineBreakIsRefused_data()
{
    QTest::addColumn<QString>("name");
    // The name as the message must print it, each break replaced by the visible Unicode symbol for
    // LF or CR.
    QTest::addColumn<QString>("shown");
    QTest::newRow("LF") << "new\nline.log" << QString::fromUtf8("new\u240Aline.log");
    QTest::newRow("CR") << "new\rline.log" << QString::fromUtf8("new\u240Dline.log");
    QTest::newRow("CR LF at the end") << "new.log\r\n" << QString::fromUtf8("new.log\u240D\u240A");
}

// Such a name is turned down before anything changes: one message appears, while target, list,
// caption and settings file stay as they were.
void TestFmSkarvel::pathWithALineBreakIsRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    WindowFixture f;
    const std::string a = f.showWithLog("a.log", "a1\n");
    TFmSkarvel& w = *f.window;
    const std::string before = TestFolder::read(f.folder.path("Skarvel.conf"));
    // The file is there: only its name is the trouble.
    const std::string chosen = f.folder.write(name.toStdString(), "b1\n");

    f.dialogAnswer = QString::fromStdString(chosen);
    w.Open1Click();
    QCOMPARE(f.messages.size(), 1);
    QVERIFY2(f.messages[0].startsWith("Error: ") && f.messages[0].contains("line break"), qPrintable(f.messages[0]));
    QVERIFY2(f.messages[0].contains(shown), qPrintable(f.messages[0]));
    QCOMPARE(w.currentLog().TargetLog, a);
    QCOMPARE(f.lines(), QStringList({"a1"}));
    QCOMPARE(w.windowTitle(), QString("Skarvel by ZUK - a.log : idle"));
    QCOMPARE(TestFolder::read(f.folder.path("Skarvel.conf")), before); // nothing saved

    // A cancelled Open afterwards does not come back to the refused name.
    f.dialogAnswer.reset();
    w.Open1Click();
    // Still the one message from before: the cancel neither tries the refused name again nor
    // reports it again.
    QCOMPARE(f.messages.size(), 1);
    QCOMPARE(w.currentLog().TargetLog, a);
    // Closing saves too, so this checks that the refused name has not lingered in what gets
    // written.
    w.close();
    settings::Settings saved;
    settings::LoadConfig(f.folder.path("Skarvel.conf"), saved);
    QCOMPARE(saved.TargetLog, a);
}

void TestFmSkarvel::captionIsSetAgainAfterOpenSetItsOwnForm()
{
    // The refresh skips a caption that already shows the target and status; Open's own form
    // (with the dash, also for no target) must not fool it.
    WindowFixture f;
    TFmSkarvel& w = f.show();
    QCOMPARE(w.windowTitle(), QString("Skarvel by ZUK : idle"));
    w.Open1Click(); // cancelled, nothing chosen in this run
    QCOMPARE(w.windowTitle(), QString("Skarvel by ZUK -  : idle"));
    // Target and status are the same as at the first caption, so a refresh that compared only
    // those two would leave Open's form standing.
    w.refreshCaption();
    QCOMPARE(w.windowTitle(), QString("Skarvel by ZUK : idle"));
    // Set directly, with no timer tick, so the new word in the caption comes from the refresh
    // alone.
    w.currentLog().Status = follow::WatchStatus::Updating;
    w.refreshCaption();
    QCOMPARE(w.windowTitle(), QString("Skarvel by ZUK : updating"));
}

void TestFmSkarvel::relativeTargetLiesBesideTheSettings_data()
{
    QTest::addColumn<QString>("stored"); // TargetLog as Skarvel.conf holds it
    QTest::addColumn<QString>("file");   // where that is, from the settings file's folder
    QTest::newRow("bare name") << "app.log" << "app.log";
    QTest::newRow("in a subfolder") << "logs/app.log" << "logs/app.log";
    QTest::newRow("with dot segments") << "./logs/../app.log" << "app.log";
}

// A relative target is resolved against the folder of Skarvel.conf and not the working folder. Two
// files of the same relative name with different contents show which one was read, and the check
// goes on through watching, updating and saving.
void TestFmSkarvel::relativeTargetLiesBesideTheSettings()
{
    QFETCH(QString, stored);
    QFETCH(QString, file);
    WindowFixture f;
    TestFolder elsewhere; // the working folder, holding a log of the same relative name
    for (const TestFolder* folder : {&f.folder, &elsewhere}) {
        // Needed by the dot segments row as well: the system walks into logs before it steps back
        // out through "..", so the path fails if that folder is absent.
        QDir().mkpath(QString::fromStdString(folder->path("logs")));
        folder->write(file.toStdString(), folder == &f.folder ? "right\n" : "wrong\n");
    }
    const QString workingFolder = QDir::currentPath();
    // A failed QCOMPARE returns early, so the working folder is put back by a guard. Being
    // declared after elsewhere, the guard runs before that folder object is destroyed.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(workingFolder); });
    QVERIFY(QDir::setCurrent(QString::fromStdString(elsewhere.path(""))));
    f.writeSettings(stored.toStdString());

    TFmSkarvel& w = f.show();
    QCOMPARE(f.lines(), QStringList({"right"}));
    QCOMPARE(w.windowTitle(), QString("Skarvel by ZUK - app.log : idle"));
    w.BtnStart->click();
    QCOMPARE(follow::statusWord(w.currentLog().Status), QString("started"));
    QVERIFY(f.messages.isEmpty()); // Watch found the file
    f.folder.append(file.toStdString(), "more\n");
    // The checking step only notes that the file has grown and moves the status from started to
    // updating; the lines are added by the SystemTimer step after it.
    w.CheckingTimerTimer();
    QCOMPARE(follow::statusWord(w.currentLog().Status), QString("updating"));
    w.SystemTimerTimer();
    QCOMPARE(f.lines(), QStringList({"right", "more"}));
    w.close();
    settings::Settings saved;
    settings::LoadConfig(f.folder.path("Skarvel.conf"), saved);
    // The resolved path is for opening only. Writing it back would tie the settings to one folder.
    QCOMPARE(QString::fromStdString(saved.TargetLog), stored); // kept as it was stored
}

void TestFmSkarvel::clearShowsOnlyNewLines()
{
    WindowFixture f;
    const std::string a = f.showWithLog("a.log", "old\n");
    TFmSkarvel& w = *f.window;
    w.BtnClear->click();
    QCOMPARE(w.MFileList->lineCount(), 0);
    // Clear empties the list but leaves the position after "old\n", 4 bytes in, so the next
    // display step reads only what was appended.
    QCOMPARE(w.currentLog().listed.ReadPos, 4);
    f.folder.append("a.log", "new\n");
    w.PrintFileStrings(w.currentLog().TargetLog);
    QCOMPARE(f.lines(), QStringList({"new"}));
}

void TestFmSkarvel::unreadableTargetAtStartIsReported()
{
    WindowFixture f;
    const std::string a = f.folder.write("a.log", "x\n");
    f.writeSettings(a, 40);
    // The hook returns an errno for the path about to be opened, or 0 to let the open go ahead.
    // Only the log fails, so the settings still load, and it must be set before the window is
    // shown.
    platform::setOpenFault([a](const std::string& p) { return p == a ? EACCES : 0; });
    TFmSkarvel& w = f.show();
    QCOMPARE(f.messages.size(), 1);
    QVERIFY(f.messages[0].contains(QString::fromStdString(a)));
    QVERIFY(f.messages[0].contains("Permission denied"));
    // The steps before the listing were done.
    QCOMPARE(w.windowTitle(), QString("Skarvel by ZUK - a.log : idle"));
    // The speed of 40 written above has arrived, so the sliders were set before the listing
    // failed.
    QCOMPARE(w.Label1->text(), QString("Chk:40ms"));
    QCOMPARE(w.currentLog().listed.ReadPos, 0);
}

void TestFmSkarvel::closeSavesAndAFailedSaveStillCloses()
{
    WindowFixture f;
    const std::string a = f.showWithLog("a.log", "x\n");
    TFmSkarvel& w = *f.window;
    // Speed and encoding are changed on the controls alone; finding both in the file shows that
    // closing collects them.
    w.TBSpeed1->setValue(77);
    w.RBUTF8->setChecked(true);
    w.close();
    settings::Settings saved;
    settings::LoadConfig(f.folder.path("Skarvel.conf"), saved);
    QCOMPARE(saved.CheckingSpeed, 77);
    QCOMPARE(saved.encoding, platform::Encoding::Utf8);

    TFmSkarvel& again = f.show();
    const std::string conf = f.folder.path("Skarvel.conf");
    // Set after the second window has read its settings, so that only the save on closing meets
    // the error.
    platform::setOpenFault([conf](const std::string& p) { return p == conf ? EROFS : 0; });
    again.close();
    // The error is reported once and does not keep the window open.
    QVERIFY(!again.isVisible());
    QCOMPARE(f.messages.size(), 1);
    QVERIFY(f.messages[0].contains("Read-only file system"));
}

void TestFmSkarvel::closeWithoutSettingsFileCreatesIt()
{
    WindowFixture f;
    TFmSkarvel& w = f.show();
    w.close();
    QVERIFY(f.messages.isEmpty());
    // Compares the whole text with that of default settings, so showing and closing an untouched
    // window must not alter a single value.
    QCOMPARE(TestFolder::read(f.folder.path("Skarvel.conf")), settings::configText(settings::Settings{}));
}

void TestFmSkarvel::aboutShowsTheAboutWindow()
{
    WindowFixture f;
    TFmSkarvel& w = f.show();
    // The test owns this window, and the main window is only given its address.
    TFmAbout about;
    w.setAboutWindow(&about);
    w.About1->trigger();
    QVERIFY(about.isVisible());
    QVERIFY(w.isEnabled()); // not modal
    w.close();
    // Closing the main window takes the About window with it, which would otherwise remain on
    // screen by itself.
    QVERIFY(!about.isVisible());
}

void TestFmSkarvel::listIsReadOnly()
{
    WindowFixture f;
    const std::string a = f.showWithLog("a.log", "text\n");
    TFmSkarvel& w = *f.window;
    // Typing and deleting are separate ways to alter the text, so both are tried before the one
    // line is compared.
    QTest::keyClicks(w.MFileList, "typed");
    QTest::keyClick(w.MFileList, Qt::Key_Backspace);
    QCOMPARE(f.lines(), QStringList({"text"}));
}

// QTEST_MAIN supplies main with a QApplication, which widgets need before the first of them is
// built.
QTEST_MAIN(TestFmSkarvel)
#include "tst_fmskarvel.moc"
