#include "WindowFixture.h"
#include "settings/Preferences.h"
#include "tools/FindBar.h"
#include "tools/LogFilter.h"
#include "tools/LogFind.h"
#include "tools/StatusLabel.h"
#include "textlist/LogViewMenu.h"

#include <QClipboard>
#include <QPushButton>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QLineEdit>
#include <QSpinBox>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

class TestFind : public QObject {
    Q_OBJECT
private slots:
    void editMenuEntriesAndShortcuts();
    void typeThenNextAndPreviousWrapAndEscCloses();
    void barTakesHeightFromTheListOnly();
    void barTakesOneRowWhereItHasTheRoom();
    void barShowsItsTextsWholeAtTheDefaultSize_data();
    void barShowsItsTextsWholeAtTheDefaultSize();
    void statusShortensOnlyItsCounts_data();
    void statusShortensOnlyItsCounts();
    void fieldTakesAOneLineSelection();
    void findNextLeavesThePatternAndTheFilterAlone();
    void statusTells_data();
    void statusTells();
    void matchesAreHighlightedWhileTheBarIsOpen();
    void bigFileStaysResponsiveAndCancels();
    void typingKeyByKeyEndsWithTheMatchesOfThePattern_data();
    void typingKeyByKeyEndsWithTheMatchesOfThePattern();
    void appendedMatchesAreCountedAndReachedWhileWatching();
    void clearAndRelistingStartTheSearchAgain();
    void optionsAreRememberedInThePreferencesFile();
};

namespace {

// A window over a log, active so that its shortcuts work, with the find bar's pause shortened.
struct FindFixture : WindowFixture {
    TFmSkarvel& showLog(const std::string& contents, int checking = 300, int updating = 300,
                        platform::Encoding encoding = platform::Encoding::Utf8)
    {
        settings::Settings s;
        s.TargetLog = folder.write("find.log", contents);
        s.CheckingSpeed = checking;
        s.UpdatingSpeed = updating;
        s.encoding = encoding;
        writeSettings(s);
        show();
        waitIndexed();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("window not active");
        find().setDebounce(20);
        return *window;
    }
    tools::LogFind& find() { return *window->Find1; }
    tools::FindBar& bar() { return *window->Find1->bar(); }
    QString status() { return bar().status(); }
    // The selected text, which is what Ctrl+C would copy.
    QString selected() { return window->MFileList->selectedText(); }
    std::int64_t selectedLine() { return window->MFileList->selection().begin().line; }
    void type(const QString& text)
    {
        QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
        // Key by key where the test keyboard has the keys, else as an input method would.
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 128;
        if (ascii)
            QTest::keyClicks(bar().field(), text);
        else
            bar().field()->insert(text);
    }
};

// Where the field draws its cursor.
int cursorX(QLineEdit* field)
{
    return field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
}

int countColour(const QImage& image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

} // namespace

void TestFind::editMenuEntriesAndShortcuts()
{
    FindFixture f;
    TFmSkarvel& w = f.showLog("one\n");
    QCOMPARE(w.Edit1->title(), QString("&Edit"));
    QStringList entries;
    for (QAction* a : w.Edit1->actions())
        entries << (a->isSeparator() ? QString("-") : a->text() + " " + a->shortcut().toString());
    QCOMPARE(entries, QStringList({"Copy Ctrl+C", "Select all Ctrl+A", "-", "Find… Ctrl+F", "Find next F3",
                                   "Find previous Shift+F3", "-", "Show all lines ", "Show only matching lines ",
                                   "Show all but matching lines ", "-", "Go to line… Ctrl+G", "Go to time… Ctrl+Shift+G"}));
    // The list's context menu offers the same find entries.
    QMenu* menu = textlist::createLogViewMenu(w.MFileList);
    QStringList context;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            context << a->text();
    delete menu;
    QCOMPARE(context.mid(context.size() - 3), QStringList({"Find…", "Find next", "Find previous"}));

    // Ctrl+F works with the focus anywhere in the window.
    w.BtnClear->setFocus();
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(f.find().isOpen());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.bar().field()));
}

void TestFind::typeThenNextAndPreviousWrapAndEscCloses()
{
    FindFixture f;
    TFmSkarvel& w = f.showLog("alpha\nbeta cat\ngamma\ncat and cat\nend\n");
    f.type("cat");
    // The first match at or after the top line is shown while typing, and is the selection.
    QTRY_COMPARE(f.status(), QString("1 of 2"));
    QCOMPARE(f.selectedLine(), 1);
    QCOMPARE(f.selected(), QString("cat"));
    // Once the typing pause is over (Return within it takes the match typing showed) and the
    // search has covered the whole list, next and previous go at once.
    QTRY_VERIFY(f.find().typingPaused());
    QTRY_VERIFY(!f.find().isSearching());

    QTest::keyClick(f.bar().field(), Qt::Key_Return);
    QCOMPARE(f.selectedLine(), 3);
    QCOMPARE(w.MFileList->selection().begin().column, 0);
    QCOMPARE(f.status(), QString("2 of 2"));
    QTest::keyClick(f.bar().field(), Qt::Key_Return); // the second match on the same line
    QCOMPARE(w.MFileList->selection().begin().column, 8);
    QTest::keyClick(f.bar().field(), Qt::Key_Return);
    QCOMPARE(f.selectedLine(), 1);
    QCOMPARE(f.status(), QString("Wrapped to the top · 1 of 2"));
    QTest::keyClick(f.bar().field(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(f.selectedLine(), 3);
    QCOMPARE(w.MFileList->selection().begin().column, 8);
    QCOMPARE(f.status(), QString("Wrapped to the bottom · 2 of 2"));

    // F3 and Shift+F3 work from the list too.
    w.MFileList->setFocus();
    QTest::keyClick(&w, Qt::Key_F3);
    QCOMPARE(f.selectedLine(), 1);
    QTest::keyClick(&w, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(f.selectedLine(), 3);

    // Esc closes the bar; the list has the focus, and Ctrl+C copies the match.
    f.bar().field()->setFocus();
    QTest::keyClick(f.bar().field(), Qt::Key_Escape);
    QVERIFY(!f.find().isOpen());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.MFileList));
    QTest::keyClick(&w, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString("cat"));
}

void TestFind::barTakesHeightFromTheListOnly()
{
    FindFixture f;
    TFmSkarvel& w = f.showLog("a\n");
    const QRect list = w.MFileList->geometry();
    const QRect viewport = w.MFileList->viewport()->geometry();
    const QRect clear = w.BtnClear->geometry();
    f.find().open();
    const QRect bar = f.bar().geometry();
    QCOMPARE(w.MFileList->geometry(), list);
    QCOMPARE(w.BtnClear->geometry(), clear);
    QCOMPARE(w.MFileList->viewport()->height(), viewport.height() - bar.height());
    QCOMPARE(bar.top(), w.MFileList->viewport()->geometry().bottom() + 1);
    f.find().close();
    QCOMPARE(w.MFileList->viewport()->geometry(), viewport);
}

// A wide window has the bar in one row, the default one in two; the list gives up the bar's
// height either way, and follows it when the window is resized with the bar open.
void TestFind::barTakesOneRowWhereItHasTheRoom()
{
    FindFixture f;
    TFmSkarvel& w = f.showLog("a cat\n");
    const int closed = w.MFileList->viewport()->height();
    f.type("cat");
    QTRY_COMPARE(f.status(), QString("1 of 1"));
    tools::FindBar& bar = f.bar();
    QVERIFY(!bar.isOneRow());
    const int twoRows = bar.height();
    const auto sameRow = [](QWidget* a, QWidget* b) {
        const int y = b->geometry().center().y();
        return a->y() <= y && y <= a->geometry().bottom();
    };
    QVERIFY(!sameRow(bar.field(), bar.matchCase()));
    const auto listGivesUpTheBar = [&] {
        return w.MFileList->viewport()->geometry().bottom() + 1 == bar.y() &&
               w.MFileList->viewport()->height() == closed - bar.height();
    };
    QVERIFY(listGivesUpTheBar());

    w.resize(1500, w.height());
    QTRY_VERIFY(bar.isOneRow());
    QTRY_VERIFY(listGivesUpTheBar());
    QVERIFY(bar.height() < twoRows);
    for (QWidget* c : QList<QWidget*>{bar.matchCase(), bar.regex(), bar.showChoice(), bar.contextChoice(), bar.closeButton()})
        QVERIFY(sameRow(bar.field(), c));
    for (QWidget* c : QList<QWidget*>{bar.matchCase(), bar.regex(), bar.showChoice(), bar.contextChoice()})
        QVERIFY(c->width() >= c->sizeHint().width());
    QCOMPARE(bar.statusLabel()->shownText(), QString("1 of 1"));

    const int oneRow = bar.height();

    w.resize(TFmSkarvel::kClientWidth, w.height());
    QTRY_VERIFY(!bar.isOneRow());
    QTRY_VERIFY(listGivesUpTheBar());
    QCOMPARE(bar.height(), twoRows);

    // Opened in a wide window, it starts in one row.
    f.find().close();
    w.resize(1500, w.height());
    QTRY_COMPARE(w.centralWidget()->width(), 1500);
    f.find().open();
    QVERIFY(bar.isOneRow());
    QCOMPARE(bar.height(), oneRow);
    QCOMPARE(w.MFileList->viewport()->geometry().bottom() + 1, bar.y());
    qInfo("bar: %d px high in one row, %d in two", oneRow, twoRows);
}

void TestFind::barShowsItsTextsWholeAtTheDefaultSize_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("note");
    QTest::newRow("empty pattern") << "empty" << "" << "";
    QTest::newRow("wrapped") << "wrapped" << "Wrapped to the top · 1 of 3" << "";
    QTest::newRow("invalid expression") << "invalid" << "missing closing parenthesis (at 5)" << "";
    QTest::newRow("filtered") << "filtered" << "1 of 1,500" << "1,500 lines shown";
    QTest::newRow("filter, invalid expression")
        << "filter invalid" << "missing closing parenthesis (at 5)" << "All lines shown: the expression is invalid";
}

// With one log open at the default window size, the bar gives the field room for a pattern of
// 20 characters and every text of the bar its whole width, and the window's other controls stay
// where they are.
void TestFind::barShowsItsTextsWholeAtTheDefaultSize()
{
    QFETCH(QString, state);
    QFETCH(QString, status);
    QFETCH(QString, note);
    std::string log;
    for (int i = 0; i < 3000; ++i)
        log += std::to_string(i) + (i % 2 ? " plain" : " hit") + (i % 1000 == 10 ? " cat\n" : "\n");
    FindFixture f;
    TFmSkarvel& w = f.showLog(log);
    QCOMPARE(w.centralWidget()->size(), QSize(TFmSkarvel::kClientWidth, TFmSkarvel::kClientHeight));
    const QList<QWidget*> others = {w.MFileList, w.BtnStart, w.RBANSI, w.RBUTF8,  w.Label1,
                                    w.TBSpeed1,  w.Label2,   w.TBSpeed2, w.BtnClear};
    QList<QRect> before;
    for (QWidget* c : others)
        before << c->geometry();

    tools::FindBar& bar = f.bar();
    w.Filter1->setDebounce(0);
    w.MFileList->scrollToLine(0);
    if (state == "empty") {
        f.find().open();
    } else if (state == "wrapped") {
        f.type("cat");
        QTRY_COMPARE(f.status(), QString("1 of 3"));
        QTRY_VERIFY(f.find().typingPaused()); // Return within the pause takes the match shown
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(bar.field(), Qt::Key_Return);
    } else if (state == "invalid" || state == "filter invalid") {
        bar.regex()->setChecked(true);
        if (state == "filter invalid")
            w.Filter1->setShow(search::Show::Matching);
        f.type("(two");
    } else {
        f.type("hit");
        w.Filter1->setShow(search::Show::Matching);
    }
    QTRY_COMPARE(f.status(), status);
    QTRY_COMPARE(bar.filterNote(), note);
    QTRY_VERIFY(!w.Filter1->isComputing());
    QCoreApplication::sendPostedEvents(); // the layout follows the texts

    for (int i = 0; i < others.size(); ++i)
        QCOMPARE(others[i]->geometry(), before[i]);
    QVERIFY(w.MFileList->rect().contains(bar.geometry()));

    // The controls of the bar lie inside it and apart.
    QList<QWidget*> controls;
    for (QWidget* c : bar.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (c->isVisibleTo(&bar))
            controls << c;
    for (int i = 0; i < controls.size(); ++i) {
        QVERIFY2(bar.rect().contains(controls[i]->geometry()), controls[i]->metaObject()->className());
        for (int j = i + 1; j < controls.size(); ++j)
            QVERIFY(!controls[i]->geometry().intersects(controls[j]->geometry()));
    }
    // Toggles, the Show and Context choices get what their style asks for their whole texts.
    for (QWidget* c : QList<QWidget*>{bar.matchCase(), bar.regex(), bar.showChoice(), bar.contextChoice()})
        QVERIFY2(c->width() >= c->sizeHint().width(), c->metaObject()->className());
    for (tools::StatusLabel* label : {bar.statusLabel(), bar.filterNoteLabel()}) {
        QCOMPARE(label->shownText(), label->text());
        QVERIFY2(label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(label->text()),
                 qPrintable(label->text()));
    }
    const int fieldWidth = bar.field()->width();

    // The field shows a pattern of 20 characters whole: the text does not scroll, and the
    // clear button leaves it alone.
    const QString pattern = "Connection reset: 42";
    QCOMPARE(pattern.size(), 20);
    const QSignalBlocker quiet(bar.field());
    bar.field()->setText(pattern);
    QLineEdit* field = bar.field();
    field->setCursorPosition(0);
    const int start = cursorX(field);
    field->setCursorPosition(int(pattern.size()));
    const int end = cursorX(field);
    QCOMPARE(end - start, field->fontMetrics().horizontalAdvance(pattern));
    field->setCursorPosition(0);
    QCOMPARE(cursorX(field), start);
    const auto* clear = field->findChild<QToolButton*>();
    QVERIFY(clear);
    QVERIFY(end < clear->x());
    QCOMPARE(field->width(), fieldWidth);
    qInfo("field %d px, status %d px, note %d px of a bar %d px wide", fieldWidth, bar.statusLabel()->width(),
          bar.filterNoteLabel()->width(), bar.width());
}

void TestFind::statusShortensOnlyItsCounts_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("wrapped") << "Wrapped to the bottom · 1,234,567 of 12,345,678";
    QTest::newRow("searching") << "Searching… 45% (1,234,567 found)";
    QTest::newRow("lines shown") << "123,456,789 lines shown";
}

// Given less room than its whole text, the status shortens its counts in their middle and keeps
// every word; only below the shortest form is it cut at its end. The tooltip is whole.
void TestFind::statusShortensOnlyItsCounts()
{
    QFETCH(QString, text);
    tools::StatusLabel label;
    label.setText(text);
    QCOMPARE(label.toolTip(), text);
    const QRegularExpression count("\\d(?:[\\d,.…]*\\d)?");
    const auto words = [&](QString t) { return t.replace(count, "#"); };
    const QStringList counts = [&] {
        QStringList out;
        for (auto it = count.globalMatch(text); it.hasNext();)
            out << it.next().captured();
        return out;
    }();
    const QFontMetrics metrics(label.font());
    const int shortest = label.minimumSizeHint().width();
    QVERIFY(shortest < label.sizeHint().width());
    bool shortened = false;
    for (int room = label.sizeHint().width(); room >= shortest; --room) {
        label.resize(room, label.sizeHint().height());
        const QString shown = label.shownText();
        QVERIFY2(metrics.horizontalAdvance(shown) <= room, qPrintable(shown));
        QCOMPARE(words(shown), words(text));
        int i = 0;
        for (auto it = count.globalMatch(shown); it.hasNext(); ++i) {
            const QString c = it.next().captured();
            const bool kept = c == counts[i];
            const bool cut =
                c.contains(QChar(0x2026)) && c.front() == counts[i].front() && c.back() == counts[i].back();
            QVERIFY2(kept || cut, qPrintable(shown));
        }
        shortened = shortened || shown != text;
    }
    QVERIFY(shortened);
    label.resize(shortest / 2, label.sizeHint().height());
    QVERIFY(label.shownText().endsWith(QChar(0x2026)));
    QVERIFY(metrics.horizontalAdvance(label.shownText()) <= shortest / 2);
}

void TestFind::fieldTakesAOneLineSelection()
{
    FindFixture f;
    TFmSkarvel& w = f.showLog("first line\nsecond line\n");
    w.MFileList->revealRange({1, 0}, {1, 6});
    f.find().open();
    QCOMPARE(f.bar().field()->text(), QString("second"));
    QCOMPARE(f.bar().field()->selectedText(), QString("second")); // typing replaces it
    f.find().close();
    w.MFileList->selectAll(); // two lines: the field keeps its text
    f.find().open();
    QCOMPARE(f.bar().field()->text(), QString("second"));
}

// F3 goes on with the pattern as it is, even with the bar closed and a line selected: taking
// the selection would change a filter by itself. Ctrl+F takes it.
void TestFind::findNextLeavesThePatternAndTheFilterAlone()
{
    FindFixture f;
    TFmSkarvel& w = f.showLog("cat 1\ndog\ncat 2\nbird\n");
    w.Filter1->setDebounce(0);
    f.type("cat");
    QTRY_COMPARE(f.status(), QString("1 of 2"));
    w.Filter1->setShow(search::Show::NotMatching);
    QTRY_VERIFY(!w.Filter1->isComputing());
    QCOMPARE(w.MFileList->rowCount(), 2);
    QTest::keyClick(f.bar().field(), Qt::Key_Escape);
    QVERIFY(!f.find().isOpen());
    w.MFileList->selectRange({1, 0}, {1, 3});
    QCOMPARE(f.selected(), QString("dog"));

    QTest::keyClick(&w, Qt::Key_F3);
    QVERIFY(f.find().isOpen());
    QCOMPARE(f.bar().field()->text(), QString("cat"));
    QTRY_VERIFY(f.find().typingPaused() && !f.find().isSearching()); // the pause is over: nothing is due
    QVERIFY(!w.Filter1->isComputing());
    QCOMPARE(w.MFileList->rowCount(), 2);
    QCOMPARE(w.MFileList->lineText(w.MFileList->lineAtRow(0)), QString("dog"));

    QTest::keyClick(f.bar().field(), Qt::Key_Escape);
    w.MFileList->selectRange({1, 0}, {1, 3});
    QTest::keyClick(&w, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(f.bar().field()->text(), QString("cat"));
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(f.bar().field()->text(), QString("dog"));
}

void TestFind::statusTells_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("warning");
    QTest::newRow("count") << "e" << false << "1 of 2" << false;
    QTest::newRow("none") << "zebra" << false << "No matches" << false;
    QTest::newRow("regex") << "^t\\w+$" << true << "1 of 2" << false;
    QTest::newRow("invalid regex") << "(two" << true << "missing closing parenthesis (at 5)" << true;
    QTest::newRow("empty") << "" << false << "" << false;
}

void TestFind::statusTells()
{
    QFETCH(QString, pattern);
    QFETCH(bool, regex);
    QFETCH(QString, status);
    QFETCH(bool, warning);
    FindFixture f;
    f.showLog("one\ntwo\nthree\n");
    f.bar().regex()->setChecked(regex);
    f.type(pattern + "x");
    QTest::keyClick(f.bar().field(), Qt::Key_Backspace);
    QTRY_COMPARE(f.status(), status);
    QCOMPARE(f.bar().statusIsWarning(), warning);
    if (pattern.isEmpty() || warning)
        QVERIFY(f.window->MFileList->selection().isEmpty());
}

void TestFind::matchesAreHighlightedWhileTheBarIsOpen()
{
    FindFixture f;
    TFmSkarvel& w = f.showLog("cat cat\ndog\ncat\n");
    f.type("cat");
    QTRY_COMPARE(f.status(), QString("1 of 2"));
    QImage image(w.MFileList->viewport()->size(), QImage::Format_RGB32);
    w.MFileList->viewport()->render(&image);
    QVERIFY(countColour(image, qRgb(0xFF, 0xE4, 0x5C)) > 0); // the other matches
    f.bar().field()->clear();
    QTRY_COMPARE(f.status(), QString());
    w.MFileList->viewport()->render(&image);
    QCOMPARE(countColour(image, qRgb(0xFF, 0xE4, 0x5C)), 0);
}

void TestFind::bigFileStaysResponsiveAndCancels()
{
    // Some 60 MB, with a word matched as decoded text (Cyrillic without Match case): the
    // slowest kind of search.
    std::string log;
    std::string line = "2026-12-15 10:00:00 INFO [worker-3] request handled in 12 ms ........................\n";
    for (int i = 0; i < 700'000; ++i)
        log += i == 650'000 ? "ПРИВЕТ\n" : line;
    FindFixture f;
    TFmSkarvel& w = f.showLog(log);
    f.waitIndexed(); // line 0 is the log's first line, where the search starts
    w.MFileList->scrollToLine(0);
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    f.type("привет");
    QTRY_VERIFY(f.find().isSearching());
    // The event loop goes on while the worker searches.
    QTRY_VERIFY(ticks > 5 || !f.find().isSearching());
    QTRY_VERIFY_WITH_TIMEOUT(f.selectedLine() == 650'000, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!f.find().isSearching(), 30000);
    QCOMPARE(f.status(), QString("1 of 1"));

    // Typing again, and closing the bar, end a running search at once.
    QTest::keyClicks(f.bar().field(), "x");
    QTRY_VERIFY(f.find().isSearching());
    QTest::keyClick(f.bar().field(), Qt::Key_Escape);
    QVERIFY(!f.find().isSearching());
    QCOMPARE(f.find().matchCount(), 0u);
}

void TestFind::typingKeyByKeyEndsWithTheMatchesOfThePattern_data()
{
    // Keys: the text typed, one key at a time ('<' is Backspace); wait: whether each key's search
    // runs to its end before the next key (so that a grown literal searches only around the
    // lines that matched) or the next key cancels it.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<bool>("wait");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("grown, each key searched") << "request 77" << true << false << true << "request 77";
    QTest::newRow("grown, faster than the search") << "request 77" << true << false << false << "request 77";
    QTest::newRow("grown, case-insensitive") << "REQUEST 7" << false << false << true << "REQUEST 7";
    QTest::newRow("cut back: searched afresh") << "request 77<" << true << false << true << "request 7";
    QTest::newRow("cut back and grown again") << "request 77<<5" << true << false << true << "request 5";
    QTest::newRow("grown from the middle") << "est 7" << true << false << true << "est 7";
    QTest::newRow("an expression grown") << "in 7+" << true << true << true << "in 7+";
}

void TestFind::typingKeyByKeyEndsWithTheMatchesOfThePattern()
{
    QFETCH(QString, keys);
    QFETCH(bool, matchCase);
    QFETCH(bool, regex);
    QFETCH(bool, wait);
    QFETCH(QString, pattern);
    // Some 3 MB, so that each search is cut in two; lines whose numbers hold 7s and 5s.
    std::string log;
    std::vector<std::string> lines;
    for (int i = 0; i < 40'000; ++i) {
        lines.push_back((i % 3 ? "request " : "Request ") + std::to_string(i * 7 % 1000) + " handled in " +
                        std::to_string(i % 90) + " ms ......................................");
        log += lines.back() + (i % 2 ? "\r\n" : "\n");
    }
    FindFixture f;
    TFmSkarvel& w = f.showLog(log);
    w.MFileList->scrollToLine(25'000); // the search starts there and wraps around
    f.find().setOptions(matchCase, regex);
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    for (QChar key : keys) {
        if (key == '<')
            QTest::keyClick(f.bar().field(), Qt::Key_Backspace);
        else
            QTest::keyClicks(f.bar().field(), QString(key));
        if (wait)
            QTRY_VERIFY_WITH_TIMEOUT(!f.find().isSearching(), 20000);
    }
    QCOMPARE(f.bar().field()->text(), pattern);
    QTRY_VERIFY_WITH_TIMEOUT(!f.find().isSearching(), 20000);
    const QRegularExpression expression(regex ? pattern : QRegularExpression::escape(pattern),
                                        matchCase ? QRegularExpression::NoPatternOption
                                                  : QRegularExpression::CaseInsensitiveOption);
    std::vector<std::int64_t> expected;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (expression.match(QString::fromStdString(lines[i])).hasMatch())
            expected.push_back(static_cast<std::int64_t>(i));
    std::vector<std::int64_t> found;
    for (std::size_t i = 0; i < f.find().matchCount(); ++i)
        found.push_back(f.find().matchLine(i));
    QVERIFY(!expected.empty());
    QCOMPARE(found, expected);
}

void TestFind::appendedMatchesAreCountedAndReachedWhileWatching()
{
    FindFixture f;
    TFmSkarvel& w = f.showLog("cat 1\ndog\ncat 2 (unfinished", 10, 10);
    w.BtnStartClick();
    f.type("cat");
    QTRY_COMPARE(f.find().matchCount(), 2u);
    QTRY_COMPARE(f.status(), QString("1 of 2"));
    QCOMPARE(f.selectedLine(), 0);

    f.folder.append("find.log", ")\nbird\ncat 3\n");
    QTRY_COMPARE(f.find().matchCount(), 3u);
    QTRY_COMPARE(w.MFileList->lineCount(), 5);
    // Following the end does not move the current match.
    QCOMPARE(f.selectedLine(), 0);
    QCOMPARE(f.status(), QString("1 of 3"));
    QTRY_VERIFY(f.find().typingPaused()); // next within the pause takes the match typing showed
    f.find().findNext();
    f.find().findNext();
    QCOMPARE(f.selectedLine(), 4);
    QCOMPARE(f.status(), QString("3 of 3"));
    QCOMPARE(f.find().matchLine(1), 2); // the line finished in place counted once
}

void TestFind::clearAndRelistingStartTheSearchAgain()
{
    FindFixture f;
    TFmSkarvel& w = f.showLog("cat\ncat\n", 10, 10);
    w.BtnStartClick();
    f.type("cat");
    QTRY_COMPARE(f.find().matchCount(), 2u);
    w.BtnClearClick();
    QCOMPARE(f.find().matchCount(), 0u);
    f.folder.append("find.log", "dog\ncat after clear\n");
    QTRY_COMPARE(f.find().matchCount(), 1u);
    QTRY_COMPARE(f.status(), QString("1 of 1"));
    QCOMPARE(w.MFileList->lineText(f.selectedLine()), QString("cat after clear"));

    // Truncated and rewritten: listed again from the start, searched again.
    f.folder.write("find.log", "cat\ncat\ncat\n");
    QTRY_COMPARE(w.MFileList->lineCount(), 3);
    QTRY_COMPARE(f.find().matchCount(), 3u);
}

void TestFind::optionsAreRememberedInThePreferencesFile()
{
    FindFixture f;
    f.showLog("a\n");
    const std::string conf = TestFolder::read(f.folder.path("Skarvel.conf"));
    QVERIFY(!f.bar().matchCase()->isChecked());
    QVERIFY(!f.bar().regex()->isChecked());
    f.bar().regex()->setChecked(true);
    settings::Preferences prefs(f.folder.path("Skarvel.prefs"));
    QVERIFY(prefs.load().isEmpty());
    QVERIFY(prefs.flag("find.regex", false));
    QVERIFY(!prefs.flag("find.matchCase", true));

    f.window.reset();
    f.show();
    QVERIFY(f.window->Find1->bar()->regex()->isChecked());
    QCOMPARE(TestFolder::read(f.folder.path("Skarvel.conf")), conf);

    // A damaged file: what can be read, one plain message naming the line; toggling an option
    // keeps the line and every other entry, and copies the damaged file aside first.
    f.window.reset();
    const std::string damaged = "find.regex=true\n\x01\x02 garbage\nhighlight.count=1\n"
                                "highlight.1=r;-;#ffb0b0;\\bTIMEOUT\\b\nrecent.1=/var/log/app.log\n"
                                "view.lineNumbers=true\nfrom.elsewhere=1\n";
    f.folder.write("Skarvel.prefs", damaged);
    f.messages.clear();
    f.show();
    QVERIFY(f.window->Find1->bar()->regex()->isChecked());
    QCOMPARE(f.messages.size(), 1);
    QVERIFY(f.messages[0].contains("damaged at line 2"));
    QVERIFY(f.messages[0].contains("Skarvel.prefs.bak"));
    QCOMPARE(f.window->Highlighter1.rules().size(), std::size_t(1));
    QCOMPARE(f.window->Highlighter1.rules()[0].pattern.text, QString("\\bTIMEOUT\\b"));
    f.window->Find1->bar()->matchCase()->setChecked(true);
    QCOMPARE(TestFolder::read(f.folder.path("Skarvel.prefs.bak")), damaged);
    const std::string saved = TestFolder::read(f.folder.path("Skarvel.prefs"));
    QCOMPARE(saved, "# Skarvel preferences\n" + damaged + "find.matchCase=true\n");
}

QTEST_MAIN(TestFind)
#include "tst_find.moc"
