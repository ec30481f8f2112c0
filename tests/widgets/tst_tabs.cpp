// Several logs in one window: a tab each, opened, switched, watched and closed, and opened
// again at the next start.
#include "WindowFixture.h"
#include "tools/LogFilter.h"
#include <limits>

#include <QAction>
#include <QApplication>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>
#include <QUrl>
#include <QtTest>

// MFileList and currentLog() stand for the tab being shown and change with it. A test that must
// reach a tab in the background keeps its view or its LogTab, or asks Tabs1 for it by index.
class TestTabs : public QObject {
    Q_OBJECT
private slots:
    void oneLogShowsNoTabBar();
    void openInNewTabAddsSwitchesAndCloses();
    void eachTabFollowsItsOwnLog();
    void closingTheLastTabLeavesAnEmptyWindow();
    void closingEveryTabKeepsTheLastClosedAsTarget_data();
    void closingEveryTabKeepsTheLastClosedAsTarget();
    void middleClickClosesATab();
    void closingATabWhileItListsIsSafe();
    void tabsOpenAgainAtTheNextStart();
    void startFilesTakeThePlaceOfTheKeptTabs();
    void droppingSeveralFilesOpensATabEach();
};

namespace {

// Fires the timer now, without waiting for its interval. QTimer::timeout is a private signal that
// outside code cannot emit, so it is invoked by name; the direct connection means it has been
// emitted when this returns.
void tick(QTimer* timer)
{
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

// Takes the view as an argument, so that a tab in the background can be read as well as the one
// shown.
QStringList linesOf(textlist::LogView* view)
{
    QStringList out;
    for (std::int64_t i = 0; i < view->lineCount(); ++i)
        out << view->lineText(i);
    return out;
}

// Gives the place within the central widget, whatever parents lie between; geometry() would be
// relative to the direct parent and could not be compared across widgets.
QRect inClient(TFmSkarvel& w, QWidget* widget)
{
    return {widget->mapTo(w.centralWidget(), QPoint(0, 0)), widget->size()};
}

// Reads the text as drawn on the bar, so the mark of a tab with unseen lines is part of its title.
QStringList titles(TFmSkarvel& w)
{
    QStringList out;
    for (int i = 0; i < w.Tabs1->bar()->count(); ++i)
        out << w.Tabs1->bar()->tabText(i);
    return out;
}

} // namespace

void TestTabs::oneLogShowsNoTabBar()
{
    WindowFixture f;
    f.showWithLog("a.log", "a1\n");
    TFmSkarvel& w = *f.window;
    QCOMPARE(w.Tabs1->count(), 1);
    QVERIFY(!w.Tabs1->bar()->isVisible());
    // The list's full area, the measure for the later checks that the tab bar takes its space from
    // the list alone.
    QCOMPARE(inClient(w, w.MFileList), QRect(2, 2, 598, 429));
}

void TestTabs::openInNewTabAddsSwitchesAndCloses()
{
    WindowFixture f;
    const std::string a = f.showWithLog("a.log", "a1\na2\n");
    const std::string b = f.folder.write("b.log", "b1\n");
    TFmSkarvel& w = *f.window;
    // Kept to tell the two tabs' lists apart after MFileList has moved on to the new tab.
    textlist::LogView* first = w.MFileList;

    f.dialogAnswer = QString::fromStdString(b);
    w.OpenTab1->trigger();
    QCOMPARE(w.Tabs1->count(), 2);
    QCOMPARE(w.Tabs1->currentIndex(), 1);
    QVERIFY(w.MFileList != first);
    QCOMPARE(f.lines(), QStringList({"b1"}));
    QCOMPARE(w.currentLog().TargetLog, b);
    QVERIFY(w.windowTitle().contains("b.log"));
    QCOMPARE(titles(w), QStringList({"a.log", "b.log"}));
    // The bar takes the list's top; every other control keeps its place.
    QVERIFY(w.Tabs1->bar()->isVisible());
    const QRect list = inClient(w, w.MFileList);
    QCOMPARE(list.top(), 2 + w.Tabs1->bar()->height());
    // QRect's bottom is top + height - 1, here 2 + 429 - 1 = 430. With the top moved down and the
    // bottom still at 430, the list has shrunk by exactly the bar's height.
    QCOMPARE(list.bottom(), QRect(2, 2, 598, 429).bottom());
    QCOMPARE(w.BtnStart->geometry(), QRect(607, 2, 41, 29));

    // Switching goes round both ways; each tab shows its own log, caption and list.
    w.NextTab1->trigger();
    // Index 1 is the last tab, so Next wraps round to index 0; Previous then wraps from 0 back to
    // 1.
    QCOMPARE(w.MFileList, first);
    QCOMPARE(f.lines(), QStringList({"a1", "a2"}));
    QVERIFY(w.windowTitle().contains("a.log"));
    w.PreviousTab1->trigger();
    QCOMPARE(w.currentLog().TargetLog, b);
    QVERIFY(w.NextTab1->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_PageDown)));
    QVERIFY(w.PreviousTab1->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_PageUp)));

    // A refused file adds no tab.
    f.dialogAnswer = QString::fromStdString(f.folder.path("gone.log"));
    // No file has this name, so the refusal must come as a single message, with the two tabs left
    // as they were.
    w.OpenTab1->trigger();
    QCOMPARE(w.Tabs1->count(), 2);
    QCOMPARE(f.messages.size(), 1);
    QVERIFY(f.messages.first().contains("gone.log"));
    // Cancelled: nothing changes.
    f.dialogAnswer.reset();
    w.OpenTab1->trigger();
    QCOMPARE(w.Tabs1->count(), 2);

    // Closing the current tab shows its neighbour; one tab left: no bar, the list whole again.
    w.CloseTab1->trigger();
    QCOMPARE(w.Tabs1->count(), 1);
    QCOMPARE(w.currentLog().TargetLog, a);
    QVERIFY(!w.Tabs1->bar()->isVisible());
    QCOMPARE(inClient(w, w.MFileList), QRect(2, 2, 598, 429));
}

void TestTabs::eachTabFollowsItsOwnLog()
{
    WindowFixture f;
    const std::string a = f.showWithLog("a.log", "a1\n");
    const std::string b = f.folder.write("b.log", "b1\n");
    TFmSkarvel& w = *f.window;
    // The new tab becomes the current one, so the encoding and the Watch button below act on b.
    w.openInNewTab(b);
    w.RBUTF8->setChecked(true); // b is read as UTF-8, a stays ANSI
    w.BtnStart->click();
    QCOMPARE(w.BtnStart->text(), QString("Stop"));
    // Taken while b is shown, so that its list and status can still be read after the switch to a.
    core::LogTab& watched = w.Tabs1->current();

    // a is shown: its button says Watch, its radio ANSI; b goes on being watched.
    w.Tabs1->setCurrent(0);
    QCOMPARE(w.BtnStart->text(), QString("Watch"));
    QVERIFY(w.RBANSI->isChecked());
    QCOMPARE(follow::statusWord(w.currentLog().Status), QString("idle"));
    // The window's tabs share this timer: it must run on for b although the tab shown is idle.
    QVERIFY(w.CheckingTimer->isActive());
    f.folder.append("b.log", "b2 \xc3\xa9\n");
    // Both timers are fired by hand, the checking one first, so that the new line arrives without
    // waiting for real intervals.
    tick(w.CheckingTimer);
    tick(w.SystemTimer);
    // The two bytes \xc3\xa9 come out as one character, so b is still read as UTF-8 although the
    // radio button shown now says ANSI for a.
    QCOMPARE(linesOf(watched.view), QStringList({"b1", QString::fromUtf8("b2 \xc3\xa9")}));
    QCOMPARE(follow::statusWord(watched.log.Status), QString("started"));
    // Its title is marked until it is shown.
    QCOMPARE(titles(w), QStringList({"a.log", QString::fromUtf8("\u25CF b.log")}));
    w.Tabs1->setCurrent(1);
    QCOMPARE(titles(w), QStringList({"a.log", "b.log"}));
    QVERIFY(w.RBUTF8->isChecked());
    QCOMPARE(w.BtnStart->text(), QString("Stop"));

    // Watching a as well; stopping b keeps the timers for a, stopping a ends them.
    w.Tabs1->setCurrent(0);
    w.BtnStart->click();
    w.Tabs1->setCurrent(1);
    w.BtnStart->click();
    // b has stopped, yet the timer has to stay active, because a is still being watched.
    QCOMPARE(follow::statusWord(watched.log.Status), QString("idle"));
    QVERIFY(w.CheckingTimer->isActive());
    f.folder.append("a.log", "a2\n");
    f.folder.append("b.log", "b3\n");
    tick(w.CheckingTimer);
    tick(w.SystemTimer);
    QCOMPARE(linesOf(w.Tabs1->at(0).view), QStringList({"a1", "a2"}));
    // b3 is in the file, but b is no longer watched: its list still holds b1 and b2, while a has
    // taken in its new line.
    QCOMPARE(linesOf(watched.view).size(), 2);
    w.Tabs1->setCurrent(0);
    w.BtnStart->click();
    // With the last watched log stopped, nothing is left for the timer to check.
    QVERIFY(!w.CheckingTimer->isActive());
    QVERIFY(f.messages.isEmpty());
}

void TestTabs::closingTheLastTabLeavesAnEmptyWindow()
{
    WindowFixture f;
    f.showWithLog("a.log", "a1\n");
    TFmSkarvel& w = *f.window;
    // Watching is on when the tab is closed, so that the test also covers the close ending it.
    w.BtnStart->click();
    w.CloseTab1->trigger();
    // The count does not fall to 0: an empty tab with no target takes the place of the last one,
    // so current() and MFileList stay usable.
    QCOMPARE(w.Tabs1->count(), 1);
    QCOMPARE(w.MFileList->lineCount(), 0);
    QVERIFY(w.currentLog().TargetLog.empty());
    QCOMPARE(w.BtnStart->text(), QString("Watch"));
    QVERIFY(!w.CheckingTimer->isActive());
    QCOMPARE(w.windowTitle(), QString("Skarvel by ZUK : idle"));
}

void TestTabs::closingEveryTabKeepsTheLastClosedAsTarget_data()
{
    // The tabs opened after a.log, and the order in which they are closed down to none.
    QTest::addColumn<QStringList>("others");
    // An index counts the tabs left at that step. {2, 0, 0} turns a b c into a b, then b, then
    // none, so b is closed last; {1, 1, 0} gives a c, then a, then none.
    QTest::addColumn<QList<int>>("closeAt");
    QTest::addColumn<QString>("target");
    QTest::newRow("one log") << QStringList() << QList<int>{0} << "a.log";
    QTest::newRow("three, the middle one last") << QStringList{"b.log", "c.log"} << QList<int>{2, 0, 0} << "b.log";
    QTest::newRow("three, the first one last") << QStringList{"b.log", "c.log"} << QList<int>{1, 1, 0} << "a.log";
}

void TestTabs::closingEveryTabKeepsTheLastClosedAsTarget()
{
    QFETCH(QStringList, others);
    QFETCH(QList<int>, closeAt);
    QFETCH(QString, target);
    WindowFixture f;
    f.showWithLog("a.log", "a.log's line\n");
    TFmSkarvel& w = *f.window;
    for (const QString& name : others)
        w.openInNewTab(f.folder.write(name.toStdString(), name.toStdString() + "'s line\n"));
    for (int index : closeAt)
        w.closeTab(index);
    // The window itself has no target any more, but the settings written on closing must still
    // name the log that was closed last.
    QVERIFY(w.currentLog().TargetLog.empty());
    w.close();
    settings::Settings saved;
    settings::LoadConfig(f.folder.path("Skarvel.conf"), saved);
    QCOMPARE(saved.TargetLog, f.folder.path(target.toStdString()));
    // The next start lists it, alone.
    TFmSkarvel& again = f.show();
    // Had the closed tabs been kept in the preferences as well, more than one would open here.
    QCOMPARE(again.Tabs1->count(), 1);
    QCOMPARE(f.lines(), QStringList({target + "'s line"}));
}

void TestTabs::middleClickClosesATab()
{
    WindowFixture f;
    f.showWithLog("a.log", "a1\n");
    TFmSkarvel& w = *f.window;
    w.openInNewTab(f.folder.write("b.log", "b1\n"));
    w.openInNewTab(f.folder.write("c.log", "c1\n"));
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTabBar* bar = w.Tabs1->bar();
    // A middle click on a tab that is not the current one: b is at index 1, while c at index 2 is
    // shown.
    QTest::mouseClick(bar, Qt::MiddleButton, Qt::NoModifier, bar->tabRect(1).center());
    QCOMPARE(titles(w), QStringList({"a.log", "c.log"}));
    // c is still the tab shown; its index drops from 2 to 1 because b before it has gone.
    QCOMPARE(w.Tabs1->currentIndex(), 1);
    QCOMPARE(f.lines(), QStringList({"c1"}));
}

void TestTabs::closingATabWhileItListsIsSafe()
{
    WindowFixture f;
    f.showWithLog("a.log", "a1\n");
    TFmSkarvel& w = *f.window;
    std::string big;
    // About 20.7 MB, so that the listing goes through many lines before it could finish.
    for (int i = 0; i < 400000; ++i)
        big += "line " + std::to_string(i) + " of a log big enough to list for a while\n";
    const std::string b = f.folder.write("b.log", big);
    // Listed front to back on the worker, held there: the tab is closed while it lists, and
    // the listing ends.
    follow::Listing::setDefaultIndexingThreshold(std::numeric_limits<std::int64_t>::max());
    // Made before the tab is opened, so that the gate is in place when its listing starts.
    ListingGate gate;
    w.openInNewTab(b);
    QCOMPARE(w.Tabs1->count(), 2);
    QVERIFY(w.currentLog().listing.isListing());
    // Some lines have arrived while the listing still runs, so the tab is closed in the middle of
    // the work and not before it.
    QTRY_VERIFY(w.MFileList->lineCount() > 0);
    // A QPointer becomes null when its object is deleted, so the deletion can be awaited without
    // touching a dead list. The tab leaves the bar at once, but its list may live a little longer,
    // until the listing has ended.
    QPointer<textlist::LogView> closedList = w.MFileList;
    w.CloseTab1->trigger();
    QCOMPARE(w.Tabs1->count(), 1);
    QCOMPARE(f.lines(), QStringList({"a1"}));
    QTRY_VERIFY(closedList.isNull()); // the closed tab is deleted, its listing ended
    QVERIFY(f.messages.isEmpty());
}

void TestTabs::tabsOpenAgainAtTheNextStart()
{
    WindowFixture f;
    const std::string a = f.showWithLog("a.log", "a1\n");
    // One log: the preferences know nothing of tabs.
    f.window->close();
    QVERIFY(TestFolder::read(f.folder.path("Skarvel.prefs")).find("tabs.") == std::string::npos);

    f.show();
    TFmSkarvel& w = *f.window;
    const std::string b = f.folder.write("b.log", "b1\n");
    const std::string c = f.folder.write("c.log", "c1\n");
    w.openInNewTab(b);
    w.openInNewTab(c);
    // The middle tab, neither the first nor the last opened, so that a restored index of 1 can
    // only come from what was kept.
    w.Tabs1->setCurrent(1);
    w.close();
    settings::Settings saved;
    settings::LoadConfig(f.folder.path("Skarvel.conf"), saved);
    QCOMPARE(saved.TargetLog, b); // the current tab's

    TFmSkarvel& again = f.show();
    QCOMPARE(again.Tabs1->count(), 3);
    QCOMPARE(again.Tabs1->currentIndex(), 1);
    QCOMPARE(titles(again), QStringList({"a.log", "b.log", "c.log"}));
    QCOMPARE(linesOf(again.Tabs1->at(0).view), QStringList({"a1"}));
    QCOMPARE(linesOf(again.Tabs1->at(2).view), QStringList({"c1"}));
    QCOMPARE(f.lines(), QStringList({"b1"}));

    // A kept log that is gone is left out; back to one tab, the list is dropped.
    again.close();
    // Removed between two runs, so that the next start meets a kept name with no file behind it.
    std::remove(c.c_str());
    TFmSkarvel& third = f.show();
    QCOMPARE(titles(third), QStringList({"a.log", "b.log"}));
    third.closeTab(0);
    third.close();
    QVERIFY(TestFolder::read(f.folder.path("Skarvel.prefs")).find("tabs.") == std::string::npos);
}

void TestTabs::startFilesTakeThePlaceOfTheKeptTabs()
{
    WindowFixture f;
    f.showWithLog("a.log", "a1\n");
    // Leaves two tabs in the preferences, which the start files below must replace and not join.
    f.window->openInNewTab(f.folder.write("b.log", "b1\n"));
    f.window->close();

    const std::string x = f.folder.write("x.log", "x1\n");
    const std::string y = f.folder.write("y.log", "y1\n");
    // The window is built by hand here because the start files have to be set before it is shown.
    f.window = std::make_unique<TFmSkarvel>(f.folder.path("Skarvel.conf"));
    f.window->setStartFiles({x, f.folder.path("missing.log"), y});
    f.window->show();
    TFmSkarvel& w = *f.window;
    // Neither a.log nor b.log comes back, and the missing file between x and y does not keep y
    // from opening.
    QCOMPARE(titles(w), QStringList({"x.log", "y.log"}));
    QCOMPARE(f.messages.size(), 1);
    QVERIFY(f.messages.first().contains("missing.log"));
    // The last start file that could be opened is the one shown.
    QCOMPARE(w.currentLog().TargetLog, y);
}

void TestTabs::droppingSeveralFilesOpensATabEach()
{
    WindowFixture f;
    f.showWithLog("a.log", "a1\n");
    const std::string b = f.folder.write("b.log", "b1\n");
    const std::string c = f.folder.write("c.log", "c1\n");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(b)), QUrl::fromLocalFile(QString::fromStdString(c))});
    const QPoint at = f.window->MFileList->rect().center();
    // A drag enters before it drops, and both events are sent in that order, straight to the
    // window. They hold just a pointer to data, which therefore has to outlive them.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.window.get(), &drop);
    // The dropped files come after the tab already there, in the order of their URLs, and the last
    // of them is shown.
    QCOMPARE(titles(*f.window), QStringList({"a.log", "b.log", "c.log"}));
    QCOMPARE(f.lines(), QStringList({"c1"}));
}

QTEST_MAIN(TestTabs)
#include "tst_tabs.moc"
