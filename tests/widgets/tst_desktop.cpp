/*
 * Drives a real window through its menus, drops, keys and direct calls, and checks the result in
 * three places: the list, the current log and the files on disk. Each test owns a WindowFixture,
 * whose folder holds the logs next to Skarvel.conf and Skarvel.prefs. The saved files are read
 * back with fresh objects, so a value that is right only in memory does not pass. A restart is
 * played by closing the window and calling show() again on the same fixture. The tests of the kept
 * end call PrintFileStrings() themselves after appending, and so need no running watch.
 */
#include "WindowFixture.h"
#include "settings/Preferences.h"
#include "settings/RecentFiles.h"
#include "textlist/FollowMark.h"

#include <QDir>
#include <QFile>
#include <QScreen>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

// The window's desktop conventions: a log opened from the command line, by a drop or from
// File > Recent; the open dialog's folder; the keyboard; View > Keep the end in view.
class TestDesktop : public QObject {
    Q_OBJECT
private slots:
    void openedLogOverridesTheStoredTarget();
    void unusableFileIsRefusedByName_data();
    void unusableFileIsRefusedByName();
    void dropOfOneRegularFileOpensIt_data();
    void dropOfOneRegularFileOpensIt();
    void recentMenuListsOpensAndClears();
    void nameThatIsNoUtf8OpensAndIsRemembered();
    void longRecentPathIsCutInItsMiddle();
    void openDialogStartsInTheTargetsFolder();
    void menusHaveMnemonicsAndShortcuts();
    void keptEndFollowsEvenWhenScrolledUp();
    void unkeptEndLeavesAScrolledUpViewAndMarksNewLines();
    void unkeptEndStillFollowsAnEndInView();
    void keepEndChoiceIsKept();
};

namespace {

std::string numberedLines(int from, int to)
{
    std::string text;
    for (int i = from; i <= to; ++i)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

// Flattens a menu to one string per action, so that a single comparison covers texts, order,
// separators and which entries are disabled.
QStringList menuTexts(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QString("-") : a->text() + (a->isEnabled() ? "" : " (disabled)"));
    return out;
}

// Loads Skarvel.conf from disk into new settings, so it shows what has been written so far, also
// while the window is still open.
settings::Settings savedSettings(WindowFixture& f)
{
    settings::Settings saved;
    settings::LoadConfig(f.folder.path("Skarvel.conf"), saved);
    return saved;
}

// Reads the preferences file with its own Preferences object, independent of the window's. The
// entries come latest first, which the callers rely on when they compare whole lists.
std::vector<std::string> savedRecent(WindowFixture& f)
{
    settings::Preferences prefs(f.folder.path("Skarvel.prefs"));
    prefs.load();
    return settings::RecentFiles(prefs).entries();
}

} // namespace

void TestDesktop::openedLogOverridesTheStoredTarget()
{
    WindowFixture f;
    f.showWithLog("stored.log", "stored 1\nstored 2\n");
    TFmSkarvel& w = *f.window;
    const std::string given = f.folder.write("given.log", "given 1\ngiven 2\ngiven 3\n");
    w.openLog(given);
    QCOMPARE(f.lines(), QStringList({"given 1", "given 2", "given 3"}));
    // Three lines of 8 bytes each, "given 1\n" and so on, make 24: the whole file has been read
    // and the position of the stored log is not carried over.
    QCOMPARE(w.currentLog().listed.ReadPos, 24);
    QCOMPARE(w.currentLog().TargetLog, given);
    QCOMPARE(w.windowTitle(), QString("Skarvel by ZUK - given.log : idle"));
    QCOMPARE(savedSettings(f).TargetLog, given);
    // Just the opened log: the stored target that was listed at the start does not count as a
    // recent file.
    QCOMPARE(savedRecent(f), std::vector<std::string>{given});
    QVERIFY(f.messages.isEmpty());
    // It is the open dialog's choice now, as after an Open: a cancelled Open lists it again.
    f.dialogAnswer.reset();
    w.Open1Click();
    QCOMPARE(w.currentLog().TargetLog, given);
}

void TestDesktop::unusableFileIsRefusedByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing.log" << "No such file or directory";
    QTest::newRow("folder") << "sub" << "it is a folder";
    // An absolute path, which the test takes as it is; the other names are looked up in the test
    // folder.
    QTest::newRow("device") << "/dev/null" << "it is not a regular file";
}

void TestDesktop::unusableFileIsRefusedByName()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    WindowFixture f;
    const std::string stored = f.showWithLog("stored.log", "stored 1\n");
    QDir(QString::fromStdString(f.folder.path(""))).mkdir("sub");
    const QString path = name.startsWith('/') ? name : QString::fromStdString(f.folder.path(name.toStdString()));
    f.window->openLog(path.toStdString());
    QCOMPARE(f.messages, QStringList({QString("Error: Cannot open \"%1\": %2.").arg(path, reason)}));
    // A refusal must change nothing: the target, the listed lines and the recent files stay as
    // they were before the call.
    QCOMPARE(f.window->currentLog().TargetLog, stored);
    QCOMPARE(f.lines(), QStringList({"stored 1"}));
    QVERIFY(savedRecent(f).empty());
}

void TestDesktop::dropOfOneRegularFileOpensIt_data()
{
    // "@name" is a file of the test folder, its name percent-encoded as a file manager's URL
    // list has it.
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QString>("opened"); // the same way; empty: the drop is refused
    QTest::addColumn<QString>("line");   // what the opened file holds
    QTest::newRow("one file") << QStringList{"@a.log"} << "a.log" << "a";
    QTest::newRow("name that is no UTF-8") << QStringList{"@lat%E9.log"} << "lat%E9.log" << "latin";
    QTest::newRow("UTF-8 name") << QStringList{"@%C3%A9t%C3%A9.log"} << "%C3%A9t%C3%A9.log" << "utf";
    // A remote address, a folder and a missing file are passed over, and the regular file is found
    // although it comes last.
    QTest::newRow("the one regular file among others")
        << QStringList{"https://example.org/a.log", "@sub", "@gone.log", "@b.log"} << "b.log" << "b";
    QTest::newRow("folder only") << QStringList{"@sub"} << "" << "";
    QTest::newRow("remote only") << QStringList{"sftp://host/var/log/syslog"} << "" << "";
}

void TestDesktop::dropOfOneRegularFileOpensIt()
{
    QFETCH(QStringList, dropped);
    QFETCH(QString, opened);
    QFETCH(QString, line);
    WindowFixture f;
    const std::string stored = f.showWithLog("stored.log", "stored\n");
    f.folder.write("a.log", "a\n");
    f.folder.write("b.log", "b\n");
    // The byte 0xE9 alone is not valid UTF-8, so this name cannot go through a QString and come
    // back unchanged; the name below it is valid UTF-8.
    f.folder.write("lat\xe9.log", "latin\n");
    f.folder.write("\xc3\xa9t\xc3\xa9.log", "utf\n");
    QDir(QString::fromStdString(f.folder.path(""))).mkdir("sub");
    // The folder is encoded first and the row's name appended still percent-encoded. Building the
    // URL from a decoded string would lose the byte behind %E9.
    const QByteArray folderUrl = QUrl::fromLocalFile(QString::fromStdString(f.folder.path(""))).toEncoded();
    QList<QUrl> urls;
    for (const QString& d : dropped)
        urls << (d.startsWith('@') ? QUrl::fromEncoded(folderUrl + d.mid(1).toLatin1()) : QUrl(d));
    QMimeData data;
    data.setUrls(urls);
    // Dropped on the list, as a file manager would: the window takes it.
    QWidget* target = f.window->MFileList->viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.window.get(), &enter);
    // Acceptance is decided when the drag enters, so a drag with nothing to open is turned away
    // before the drop.
    QCOMPARE(enter.isAccepted(), !opened.isEmpty());
    // The drop is sent even when the enter was refused: the window must leave its log alone in
    // that case too, without relying on the sender to stop.
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.window.get(), &drop);
    if (opened.isEmpty()) {
        QCOMPARE(f.window->currentLog().TargetLog, stored);
        QCOMPARE(f.lines(), QStringList({"stored"}));
    } else {
        // TargetLog is a byte string, so the expected name is decoded to raw bytes: "lat%E9.log"
        // becomes the very name written above.
        const std::string name = QByteArray::fromPercentEncoding(opened.toLatin1()).toStdString();
        QCOMPARE(f.window->currentLog().TargetLog, f.folder.path(name));
        QCOMPARE(f.lines(), QStringList({line}));
        QCOMPARE(savedSettings(f).TargetLog, f.folder.path(name));
    }
    QVERIFY(f.messages.isEmpty());
}

void TestDesktop::recentMenuListsOpensAndClears()
{
    WindowFixture f;
    TFmSkarvel& w = f.show();
    const std::string a = f.folder.write("a.log", "a\n");
    const std::string b = f.folder.write("b&c.log", "b\n");
    const std::string gone = f.folder.write("gone.log", "g\n");
    // b is opened twice: the second time moves its entry to the front instead of adding another,
    // which leaves b, a, gone.
    for (const std::string& path : {gone, b, a, b})
        w.openLog(path);
    ::unlink(gone.c_str());
    // The menu is filled when it is about to show. Sending that signal by hand fills it without
    // opening a popup, and it has to be sent again whenever the list has changed.
    QVERIFY(QMetaObject::invokeMethod(w.Recent1, "aboutToShow"));
    const QString dir = QString::fromStdString(f.folder.path(""));
    // An ampersand in a file name is doubled, or the menu would take it for a mnemonic. The
    // deleted file keeps its place and number but cannot be chosen.
    QCOMPARE(menuTexts(w.Recent1), QStringList({"&1 " + dir + "b&&c.log", "&2 " + dir + "a.log",
                                                "&3 " + dir + "gone.log (disabled)", "-", "&Clear list"}));
    // File: Open, Open in new tab, Recent, …
    QCOMPARE(w.re1->actions().at(2)->menu(), w.Recent1);

    // Index 1 is a.log; opening it from the menu also moves it to the front, as the saved order
    // below shows.
    w.Recent1->actions().at(1)->trigger();
    QCOMPARE(w.currentLog().TargetLog, a);
    QCOMPARE(f.lines(), QStringList({"a"}));
    QCOMPARE(savedRecent(f), (std::vector<std::string>{a, b, gone}));

    // Kept across runs, in the preferences file, never in Skarvel.conf.
    f.window->close();
    TFmSkarvel& again = f.show();
    QVERIFY(QMetaObject::invokeMethod(again.Recent1, "aboutToShow"));
    // Three files, the separator and "Clear list".
    QCOMPARE(again.Recent1->actions().size(), 5);
    // The settings file may name the current target, a.log, but b&c.log was only a recent file and
    // must not turn up there.
    QVERIFY(TestFolder::read(f.folder.path("Skarvel.conf")).find("a.log\r\n") != std::string::npos);
    QVERIFY(TestFolder::read(f.folder.path("Skarvel.conf")).find("b&c") == std::string::npos);
    again.Recent1->actions().last()->trigger(); // Clear list
    QVERIFY(savedRecent(f).empty());
    QVERIFY(QMetaObject::invokeMethod(again.Recent1, "aboutToShow"));
    // The emptied menu keeps its shape: a disabled line stands in for the files, and clearing is
    // disabled as there is nothing left to clear.
    QCOMPARE(menuTexts(again.Recent1), QStringList({"No recent files (disabled)", "-", "&Clear list (disabled)"}));
}

void TestDesktop::nameThatIsNoUtf8OpensAndIsRemembered()
{
    WindowFixture f;
    TFmSkarvel& w = f.show();
    const std::string latin = f.folder.write("lat\xe9.log", "latin 1\n");
    const std::string other = f.folder.write("other.log", "other\n");
    w.openLog(latin); // as the command line gives it
    QCOMPARE(f.lines(), QStringList({"latin 1"}));
    QCOMPARE(w.currentLog().TargetLog, latin);
    // The settings file must give back the same bytes; a detour through UTF-8 would store the
    // replacement character and the log would not be found at the next start.
    QCOMPARE(savedSettings(f).TargetLog, latin);
    QCOMPARE(w.windowTitle(), QString("Skarvel by ZUK - lat\uFFFD.log : idle")); // shown as it can be
    QVERIFY(f.messages.isEmpty());
    // The open dialog holds it as chosen: a cancelled Open lists it again.
    f.dialogAnswer.reset();
    w.Open1Click();
    QCOMPARE(w.currentLog().TargetLog, latin);
    QCOMPARE(f.lines(), QStringList({"latin 1"}));

    // Kept in the recent files, across runs, and opened from there.
    w.openLog(other);
    // The close and the new show() force the name through the preferences file, so the entry
    // opened below comes from what was saved.
    f.window->close();
    TFmSkarvel& again = f.show();
    QVERIFY(QMetaObject::invokeMethod(again.Recent1, "aboutToShow"));
    const QString dir = QString::fromStdString(f.folder.path(""));
    QCOMPARE(menuTexts(again.Recent1),
             QStringList({"&1 " + dir + "other.log", "&2 " + dir + "lat\uFFFD.log", "-", "&Clear list"}));
    // The entry's text shows U+FFFD in place of the byte, so the path to open cannot be taken from
    // the text; it has to come from the remembered bytes.
    again.Recent1->actions().at(1)->trigger();
    QCOMPARE(again.currentLog().TargetLog, latin);
    QCOMPARE(f.lines(), QStringList({"latin 1"}));
    QCOMPARE(savedRecent(f), (std::vector<std::string>{latin, other}));
    QVERIFY(f.messages.isEmpty());
}

// A path of 2,000 characters keeps File > Recent narrow: cut in its middle, which keeps where
// it starts and the file's name; the tooltip shows it whole.
void TestDesktop::longRecentPathIsCutInItsMiddle()
{
    WindowFixture f;
    TFmSkarvel& w = f.show();
    QString folder = QString::fromStdString(f.folder.path(""));
    // Each step adds 200 characters, a folder name of 199 and its slash. That keeps every name
    // below the usual limit of 255 bytes while the whole path grows to about 2,000.
    while (folder.size() < 1990)
        folder += QString(199, QLatin1Char('d')) + "/";
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "deep.log";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("deep\n");
    file.close();
    w.openLog(QFile::encodeName(path).toStdString());
    QCOMPARE(f.lines(), QStringList({"deep"}));
    QVERIFY(QMetaObject::invokeMethod(w.Recent1, "aboutToShow"));
    QAction* entry = w.Recent1->actions().at(0);
    const QString text = entry->text();
    // After the mnemonic the first 20 characters of the path must survive the cut, and the next
    // check wants the complete file name at the end.
    QVERIFY2(text.startsWith("&1 " + path.left(20)), qPrintable(text));
    QVERIFY2(text.endsWith("/deep.log"), qPrintable(text));
    // U+2026 is the ellipsis that marks the cut.
    QVERIFY(text.contains(QChar(0x2026)));
    QCOMPARE(entry->toolTip(), path);
    // A QMenu does not show its actions' tooltips unless this is switched on, so setting the
    // tooltip alone would not help the user.
    QVERIFY(w.Recent1->toolTipsVisible());
    const int screen = w.screen()->geometry().width();
    QVERIFY2(w.Recent1->sizeHint().width() < screen * 2 / 3,
             qPrintable(QString("%1 of %2").arg(w.Recent1->sizeHint().width()).arg(screen)));
}

void TestDesktop::openDialogStartsInTheTargetsFolder()
{
    WindowFixture f;
    QDir(QString::fromStdString(f.folder.path(""))).mkdir("logs");
    f.folder.write("logs/app.log", "x\n");
    f.writeSettings("logs/app.log"); // relative: beside Skarvel.conf
    TFmSkarvel& w = f.show();
    f.dialogAnswer.reset();
    w.Open1Click();
    // The dialog is cancelled, so this is the folder it was given to start in and not one that a
    // choice left behind.
    QCOMPARE(w.ODTarget.directory(), QString::fromStdString(f.folder.path("logs")));
}

void TestDesktop::menusHaveMnemonicsAndShortcuts()
{
    WindowFixture f;
    f.showWithLog("a.log", "a\n");
    TFmSkarvel& w = *f.window;
    QCOMPARE(w.re1->title(), QString("&File"));
    QCOMPARE(w.Edit1->title(), QString("&Edit"));
    QCOMPARE(w.View1->title(), QString("&View"));
    QCOMPARE(w.About1->text(), QString("&About"));
    QCOMPARE(menuTexts(w.re1), QStringList({"&Open", "Open in new &tab…", "&Recent", "&Save shown lines as…", "-",
                                            "&Close tab", "&Merge open logs", "-", "E&xit"}));
    QCOMPARE(w.Open1->shortcut(), QKeySequence("Ctrl+O"));
    QCOMPARE(w.Exit1->shortcut(), QKeySequence("Ctrl+Q"));
    // File, Edit, View, About.
    const QList<QAction*> bar = w.MainMenu1->actions();
    QCOMPARE(bar.size(), 4);
    QCOMPARE(bar.at(2)->menu(), w.View1);
    // About sits on the bar as a plain action, so there is no menu of it to compare.
    QCOMPARE(bar.at(3), w.About1);
    // F5 is Watch and Stop, wherever the focus is; the button stays as it is.
    w.activateWindow();
    // A shortcut reaches the window only while it is active, so the key press below has to wait
    // for this.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The first trigger starts watching and the key press then stops it: one action serves both
    // ways, and the button's text follows the state.
    w.WatchKey1->trigger();
    QCOMPARE(w.BtnStart->text(), QString("Stop"));
    QCOMPARE(follow::statusWord(w.currentLog().Status), QString("started"));
    QTest::keyClick(&w, Qt::Key_F5);
    QCOMPARE(w.BtnStart->text(), QString("Watch"));
    QCOMPARE(follow::statusWord(w.currentLog().Status), QString("idle"));
}

void TestDesktop::keptEndFollowsEvenWhenScrolledUp()
{
    WindowFixture f;
    f.showWithLog("busy.log", numberedLines(1, 300));
    TFmSkarvel& w = *f.window;
    QVERIFY(w.KeepEnd1->isChecked()); // the default
    w.MFileList->scrollToLine(0);
    f.folder.append("busy.log", numberedLines(301, 310));
    // Lists what was appended, standing in for a display tick. The view may settle after the call
    // returns, hence the retrying comparison below.
    w.PrintFileStrings(w.currentLog().TargetLog);
    QScrollBar* bar = w.MFileList->verticalScrollBar();
    QTRY_COMPARE(bar->value(), bar->maximum());
    // Without something to scroll, value and maximum would both be 0 and the comparison above
    // would prove nothing.
    QVERIFY(bar->maximum() > 0);
    QVERIFY(!w.MFileList->endFollow().markShown());
}

void TestDesktop::unkeptEndLeavesAScrolledUpViewAndMarksNewLines()
{
    WindowFixture f;
    f.showWithLog("busy.log", numberedLines(1, 300));
    TFmSkarvel& w = *f.window;
    textlist::LogView& list = *w.MFileList;
    QScrollBar* bar = list.verticalScrollBar();
    w.KeepEnd1->setChecked(false);
    // Scrolled up with the wheel, as a reader does.
    for (int i = 0; i < 30; ++i) {
        QWheelEvent wheel(list.viewport()->rect().center(), list.viewport()->mapToGlobal(QPoint()), {}, {0, 120},
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list.viewport(), &wheel);
    }
    const std::int64_t top = list.topLine();
    // Makes sure the wheel really left the end; with the end still in view the list would follow
    // and the rest would test the wrong case.
    QVERIFY(top < 300 - 60);
    // Five rounds of ten lines, 301 to 310 up to 341 to 350. The mark must stay and the top line
    // must hold in every round, not just after the first.
    for (int step = 0; step < 5; ++step) {
        f.folder.append("busy.log", numberedLines(301 + step * 10, 310 + step * 10));
        w.PrintFileStrings(w.currentLog().TargetLog);
        QTRY_VERIFY(list.endFollow().markShown());
        QCOMPARE(list.topLine(), top);
    }
    QCOMPARE(list.lineCount(), 350);
    // The same button is clicked further down, after it has been hidden and shown again.
    QToolButton* mark = list.endFollow().mark();
    QVERIFY(mark->isVisible());
    QCOMPARE(mark->text(), QString("New lines below \u2193"));
    QVERIFY(list.viewport()->rect().contains(mark->geometry())); // at the bottom of the list
    QVERIFY(mark->geometry().bottom() > list.viewport()->height() - 40);

    // Ctrl+End goes to the end and the view follows again.
    QTest::keyClick(&list, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(!list.endFollow().markShown());
    f.folder.append("busy.log", numberedLines(351, 360));
    w.PrintFileStrings(w.currentLog().TargetLog);
    // The scroll bar counts in lines, so the last page begins one page above the end: with a page
    // of 20 lines the top line would be 340.
    QTRY_COMPARE(list.topLine(), 360 - (bar->pageStep()));
    QCOMPARE(bar->value(), bar->maximum());

    // Away again, and this time the mark brings it back.
    list.scrollToLine(10);
    f.folder.append("busy.log", numberedLines(361, 370));
    w.PrintFileStrings(w.currentLog().TargetLog);
    QTRY_VERIFY(list.endFollow().markShown());
    // The new lines have come in below and the reader's place is unchanged; only the click on the
    // mark may move it.
    QCOMPARE(list.topLine(), 10);
    QTest::mouseClick(mark, Qt::LeftButton);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(!list.endFollow().markShown());
    // Clear empties the list: the end is in view, no mark.
    list.scrollToLine(10);
    f.folder.append("busy.log", numberedLines(371, 380));
    w.PrintFileStrings(w.currentLog().TargetLog);
    QTRY_VERIFY(list.endFollow().markShown());
    w.BtnClearClick();
    QVERIFY(!list.endFollow().markShown());
}

void TestDesktop::unkeptEndStillFollowsAnEndInView()
{
    WindowFixture f;
    f.showWithLog("busy.log", numberedLines(1, 300));
    TFmSkarvel& w = *f.window;
    QScrollBar* bar = w.MFileList->verticalScrollBar();
    w.KeepEnd1->setChecked(false);
    // Unchecking the option must not scroll by itself. This is also the starting point of the
    // test: the end is in view when the first lines arrive.
    QCOMPARE(bar->value(), bar->maximum());
    const int before = bar->maximum();
    for (int step = 0; step < 3; ++step) {
        f.folder.append("busy.log", numberedLines(301 + step * 10, 310 + step * 10));
        w.PrintFileStrings(w.currentLog().TargetLog);
        // Each round adds ten lines and so ten steps to the scroll bar. Waiting for the new
        // maximum first keeps the next comparison from passing on the old one.
        QTRY_COMPARE(bar->maximum(), before + 10 * (step + 1));
        QTRY_COMPARE(bar->value(), bar->maximum());
    }
    QVERIFY(!w.MFileList->endFollow().markShown());
    // Checking it again goes to the end at once.
    w.MFileList->scrollToLine(0);
    w.KeepEnd1->setChecked(true);
    QCOMPARE(bar->value(), bar->maximum());
}

void TestDesktop::keepEndChoiceIsKept()
{
    WindowFixture f;
    f.show().KeepEnd1->setChecked(false);
    // Read while the window is still open: the choice is written when it is made, not at closing.
    settings::Preferences prefs(f.folder.path("Skarvel.prefs"));
    QVERIFY(prefs.load().isEmpty());
    QCOMPARE(prefs.value("view.keepEndInView"), std::string("false"));
    f.window->close();
    TFmSkarvel& again = f.show();
    // The choice has to reach both the menu item and the list's own follow state, since the two
    // could disagree after a restart.
    QVERIFY(!again.KeepEnd1->isChecked());
    QVERIFY(!again.MFileList->endFollow().keepsEnd());
    QVERIFY(TestFolder::read(f.folder.path("Skarvel.conf")).find("keep") == std::string::npos);
}

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
