#include "WindowFixture.h"
#include "tools/FindBar.h"
#include "tools/FindHistory.h"
#include "tools/LogFind.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

using search::Pattern;
using Patterns = std::vector<Pattern>;

// The find field's history: what is kept, in which order, in the preferences file for every
// window, and how Up, Down and the drop-down bring it back.
class TestFindHistory : public QObject {
    Q_OBJECT
private slots:
    void usedPatternsAreKeptMostRecentFirstOnceAtMostTwenty();
    void typingKeepsThePatternOnceNotEachLetter();
    void aPatternShownOnlyWhileTypingIsNotKept();
    void aSecondWindowReadsTheHistory();
    void upAndDownStepThroughItAndBackToWhatWasTyped();
    void dropDownChoiceSetsThePatternAndItsOptions();
};

namespace {

struct HistoryFixture : WindowFixture {
    TFmSkarvel& showLog(const std::string& contents)
    {
        showWithLog("h.log", contents);
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("window not active");
        window->Find1->setDebounce(20);
        return *window;
    }
    tools::FindBar& bar() { return *window->Find1->bar(); }
    QLineEdit* field() { return bar().field(); }
    Patterns history() { return tools::FindHistory(prefs(), {}).entries(); }
    settings::Preferences& prefs()
    {
        kept = std::make_unique<settings::Preferences>(folder.path("Skarvel.prefs"));
        kept->load();
        return *kept;
    }
    // Types text into the field after selecting what it holds, and waits until it is searched
    // and the typing has paused.
    void typeOver(const QString& text)
    {
        QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
        field()->selectAll();
        QTest::keyClicks(field(), text);
        QTRY_VERIFY(!bar().status().isEmpty() && !window->Find1->isSearching() && window->Find1->typingPaused());
    }
    void use(const QString& text)
    {
        typeOver(text);
        QTest::keyClick(field(), Qt::Key_Return);
    }
    Pattern shown() { return {field()->text(), bar().matchCase()->isChecked(), bar().regex()->isChecked()}; }

    std::unique_ptr<settings::Preferences> kept;
};

} // namespace

void TestFindHistory::usedPatternsAreKeptMostRecentFirstOnceAtMostTwenty()
{
    HistoryFixture f;
    f.showLog("alpha beta gamma\n");
    f.use("alpha");
    f.bar().regex()->setChecked(true);
    f.use("be.a");
    f.bar().regex()->setChecked(false);
    f.use("nothing such"); // used, though nothing matches
    QCOMPARE(f.history(), (Patterns{{"nothing such", false, false}, {"be.a", false, true}, {"alpha", false, false}}));
    // Used again, with other options: it moves up with those, and is kept once.
    f.bar().matchCase()->setChecked(true);
    f.use("alpha");
    QCOMPARE(f.history(), (Patterns{{"alpha", true, false}, {"nothing such", false, false}, {"be.a", false, true}}));
    // F3 with the bar closed uses the pattern as it is.
    f.window->Find1->close();
    f.window->Find1->setOptions(false, false);
    f.field()->setText("gamma");
    f.window->Find1->findNext();
    QCOMPARE(f.history().front(), (Pattern{"gamma", false, false}));

    for (int i = 0; i < 25; ++i)
        f.use(QString("p%1").arg(i));
    const Patterns kept = f.history();
    QCOMPARE(kept.size(), std::size_t(tools::FindHistory::kMax));
    QCOMPARE(kept.front().text, QString("p24"));
    QCOMPARE(kept.back().text, QString("p5")); // the oldest dropped off
}

void TestFindHistory::typingKeepsThePatternOnceNotEachLetter()
{
    HistoryFixture f;
    f.showLog("error one\nwarning two\n");
    QTest::keyClick(f.window.get(), Qt::Key_F, Qt::ControlModifier);
    // Letter by letter, each found after the pause: the pattern is kept once, as it ends up.
    for (const QString typed : {"e", "er", "err", "erro"}) {
        QTest::keyClicks(f.field(), typed.right(1));
        QTRY_COMPARE(f.history(), (Patterns{{typed, false, false}}));
    }
    QTest::keyClick(f.field(), Qt::Key_Backspace); // cut back: still the same search
    QTRY_COMPARE(f.history(), (Patterns{{"err", false, false}}));
    // Another pattern typed over it is another search; one that finds nothing is not kept.
    f.typeOver("warn");
    QTRY_COMPARE(f.history(), (Patterns{{"warn", false, false}, {"err", false, false}}));
    f.typeOver("zzz");
    QCOMPARE(f.history(), (Patterns{{"warn", false, false}, {"err", false, false}}));
    // A pattern used with Enter stays as it was when typing goes on from it.
    f.use("two");
    QTest::keyClicks(f.field(), "x");
    f.typeOver("wo");
    QTRY_COMPARE(f.history().front(), (Pattern{"wo", false, false}));
    QCOMPARE(f.history()[1], (Pattern{"two", false, false}));
}

void TestFindHistory::aPatternShownOnlyWhileTypingIsNotKept()
{
    HistoryFixture f;
    f.showLog("error one\nwarning two\nerror three\n");
    f.window->Find1->setDebounce(400);
    QTest::keyClick(f.window.get(), Qt::Key_F, Qt::ControlModifier);
    // The search runs on each key and its first match shows at once, but the pattern is kept
    // only once the typing pauses on it.
    QTest::keyClicks(f.field(), "error");
    QTRY_COMPARE(f.bar().status(), QString("1 of 2"));
    QCOMPARE(f.history(), Patterns{});
    f.field()->selectAll();
    QTest::keyClicks(f.field(), "warn");
    QTRY_COMPARE(f.bar().status(), QString("1 of 1"));
    QTRY_COMPARE(f.history(), (Patterns{{"warn", false, false}}));
    // Enter before the pause ends keeps the match typing showed, and uses the pattern.
    f.field()->selectAll();
    QTest::keyClicks(f.field(), "t");
    QTRY_COMPARE(f.bar().status(), QString("1 of 2"));
    QTest::keyClick(f.field(), Qt::Key_Return);
    QCOMPARE(f.bar().status(), QString("1 of 2"));
    QCOMPARE(f.history().front(), (Pattern{"t", false, false}));
    QTest::keyClick(f.field(), Qt::Key_Return);
    QCOMPARE(f.bar().status(), QString("2 of 2"));
}

void TestFindHistory::aSecondWindowReadsTheHistory()
{
    HistoryFixture f;
    f.showLog("alpha beta\n");
    TFmSkarvel second(f.folder.path("Skarvel.conf"));
    second.show();
    f.use("alpha");
    f.use("beta");
    // The second window, open meanwhile, steps through what the first used.
    tools::FindBar& bar = *second.Find1->bar();
    second.Find1->open();
    QTest::keyClick(bar.field(), Qt::Key_Up);
    QCOMPARE(bar.field()->text(), QString("beta"));
    QTest::keyClick(bar.field(), Qt::Key_Up);
    QCOMPARE(bar.field()->text(), QString("alpha"));
    // And a window made later reads it from the file.
    f.window.reset();
    f.show();
    QCOMPARE(tools::FindHistory(f.prefs(), {}).entries(),
             (Patterns{{"beta", false, false}, {"alpha", false, false}}));
    f.window->Find1->open();
    QTest::keyClick(f.field(), Qt::Key_Up);
    QCOMPARE(f.field()->text(), QString("beta"));
}

void TestFindHistory::upAndDownStepThroughItAndBackToWhatWasTyped()
{
    HistoryFixture f;
    f.showLog("alpha beta Gamma\n");
    f.bar().regex()->setChecked(true);
    f.use("al.ha");
    f.bar().regex()->setChecked(false);
    f.use("beta");
    f.bar().matchCase()->setChecked(true);
    f.use("Gamma");
    f.bar().matchCase()->setChecked(false);
    f.typeOver("draft");
    const Patterns before = f.history();

    struct Step {
        Qt::Key key;
        Pattern shown;
    };
    const Step steps[] = {
        {Qt::Key_Down, {"draft", false, false}}, // nothing newer than what was typed
        {Qt::Key_Up, {"Gamma", true, false}},
        {Qt::Key_Up, {"beta", false, false}},
        {Qt::Key_Up, {"al.ha", false, true}},
        {Qt::Key_Up, {"al.ha", false, true}}, // the oldest stays
        {Qt::Key_Down, {"beta", false, false}},
        {Qt::Key_Down, {"Gamma", true, false}},
        {Qt::Key_Down, {"draft", false, false}}, // past the newest: what was typed, with its options
        {Qt::Key_Up, {"Gamma", true, false}},
    };
    for (const Step& s : steps) {
        QTest::keyClick(f.field(), s.key);
        QCOMPARE(f.shown(), s.shown);
    }
    // Stepped patterns are searched, but only looking at them changes no order.
    QTRY_VERIFY(f.window->Find1->current().has_value());
    QTRY_COMPARE(f.window->Find1->current()->start, 11);
    QTest::keyClick(f.field(), Qt::Key_Up);
    QTRY_COMPARE(f.window->Find1->current()->start, 6);
    QCOMPARE(f.history(), before);
    // Enter uses the one shown: it comes first.
    QTest::keyClick(f.field(), Qt::Key_Return);
    QCOMPARE(f.history().front(), (Pattern{"beta", false, false}));
    // Typing leaves the stepping: Up starts again from the newest.
    QTest::keyClicks(f.field(), "x");
    QTest::keyClick(f.field(), Qt::Key_Up);
    QCOMPARE(f.shown(), (Pattern{"beta", false, false}));
}

void TestFindHistory::dropDownChoiceSetsThePatternAndItsOptions()
{
    HistoryFixture f;
    f.showLog("one Two three\n");
    f.bar().matchCase()->setChecked(true);
    f.use("Two");
    f.bar().matchCase()->setChecked(false);
    f.use("three");
    f.typeOver("one");
    f.bar().showHistoryMenu();
    QMenu* menu = f.bar().historyMenu();
    QTRY_VERIFY(menu->isVisible());
    QStringList entries;
    for (QAction* a : menu->actions())
        entries << a->text();
    QCOMPARE(entries, (QStringList{"one\t", "three\t", "Two\tmatch case"}));
    menu->actions()[2]->trigger();
    QCOMPARE(f.shown(), (Pattern{"Two", true, false}));
    QTRY_COMPARE(f.window->Find1->current()->start, 4);
    QCOMPARE(f.history().front(), (Pattern{"Two", true, false})); // chosen: used again
    menu->hide();
}

QTEST_MAIN(TestFindHistory)
#include "tst_findhistory.moc"
