#include "WindowFixture.h"
#include "settings/Preferences.h"
#include "tools/FindBar.h"
#include "tools/LogFind.h"
#include "textlist/LogViewMenu.h"

#include <QClipboard>
#include <QPushButton>

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

class TestFind : public QObject {
    Q_OBJECT
private slots:
    void editMenuEntriesAndShortcuts();
    void typeThenNextAndPreviousWrapAndEscCloses();
    void barTakesHeightFromTheListOnly();
    void fieldTakesAOneLineSelection();
    void statusTells_data();
    void statusTells();
    void matchesAreHighlightedWhileTheBarIsOpen();
    void bigFileStaysResponsiveAndCancels();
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
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("window not active");
        find().setDebounce(20);
        return *window;
    }
    textlist::LogFind& find() { return *window->Find1; }
    textlist::FindBar& bar() { return *window->Find1->bar(); }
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
                                   "Show all but matching lines ", "-", "Go to line… Ctrl+G"}));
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
