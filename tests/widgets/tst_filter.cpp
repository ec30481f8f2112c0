#include "WindowFixture.h"
#include "tools/FindBar.h"
#include "tools/GoToLine.h"
#include "tools/LogFilter.h"
#include "tools/LogFind.h"
#include "settings/Preferences.h"
#include "desktop/Contrast.h"
#include "textlist/Contrast.h"
#include "textlist/LineGutter.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSpinBox>
#include <QtTest>

using search::Show;

// The filter: only matching lines, all but matching lines.
class TestFilter : public QObject {
    Q_OBJECT
private slots:
    void copyGivesExactlyTheShownLines_data();
    void copyGivesExactlyTheShownLines();
    void copyLimitCountsOnlyTheShownLines_data();
    void copyLimitCountsOnlyTheShownLines();
    void roundTripKeepsTheCurrentMatchSelected();
    void switchingKeepsTheLineInView_data();
    void switchingKeepsTheLineInView();
    void editMenuAndBarChoiceGoTogether();
    void emptyOrInvalidPatternShowsAllLines_data();
    void emptyOrInvalidPatternShowsAllLines();
    void appendedLinesThatPassAppearAtTheEndWhileWatching();
    void clearAndRelistingComputeItAgain();
    void typingKeyByKeyEndsWithTheRowsOfThePattern_data();
    void typingKeyByKeyEndsWithTheRowsOfThePattern();
    void numbersAndGoToLineUseFileLines();
    void contextCopyGivesTheShownLinesWithoutSeparators_data();
    void contextCopyGivesTheShownLinesWithoutSeparators();
    void contextLinesAreLighterAndGapsRuled();
    void contextChoiceIsKeptAndAppliesToOnlyMatching();
    void contextFollowsAppendedLines();
    void contextChangeKeepsTheCurrentMatchInPlace();
};

namespace {

struct FilterFixture : WindowFixture {
    TFmSkarvel& showLog(const std::string& contents, int checking = 300, int updating = 300)
    {
        showWithLog("filter.log", contents, checking, updating);
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("window not active");
        window->Find1->setDebounce(0);
        window->Filter1->setDebounce(0);
        return *window;
    }
    textlist::LogView& view() { return *window->MFileList; }
    tools::LogFilter& filter() { return *window->Filter1; }
    void find(const QString& text)
    {
        window->Find1->open();
        window->Find1->bar()->field()->setText(text);
    }
    // The text of every shown row.
    QStringList rows()
    {
        QStringList out;
        for (std::int64_t r = 0; r < view().rowCount(); ++r)
            out << view().lineText(view().lineAtRow(r));
        return out;
    }
    void waitFiltered()
    {
        QTRY_VERIFY(!filter().isComputing());
    }
};

// Lines "n <i>" with "hit" in every tenth, from..to.
std::string log(int from, int to)
{
    std::string out;
    for (int i = from; i <= to; ++i)
        out += std::to_string(i) + (i % 10 == 0 ? " hit\n" : " plain\n");
    return out;
}

} // namespace

void TestFilter::copyGivesExactlyTheShownLines_data()
{
    QTest::addColumn<int>("show");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("copied");
    const QString contents = "alpha ERROR\nbeta\ngamma error\n\ndelta\nend ERROR (open)";
    QTest::newRow("only matching") << int(Show::Matching) << "error" << "alpha ERROR\ngamma error\nend ERROR (open)";
    QTest::newRow("all but matching") << int(Show::NotMatching) << "error" << "beta\n\ndelta";
    QTest::newRow("nothing matches") << int(Show::Matching) << "zebra" << "";
    QTest::newRow("regex") << int(Show::Matching) << "^[a-c]" << "alpha ERROR\nbeta";
    QTest::newRow("all lines") << int(Show::All) << "error" << contents;
}

void TestFilter::copyGivesExactlyTheShownLines()
{
    QFETCH(int, show);
    QFETCH(QString, pattern);
    QFETCH(QString, copied);
    FilterFixture f;
    f.showLog("alpha ERROR\nbeta\ngamma error\n\ndelta\nend ERROR (open)");
    if (pattern.startsWith('^'))
        f.window->Find1->bar()->regex()->setChecked(true);
    f.find(pattern);
    f.filter().setShow(static_cast<Show>(show));
    f.waitFiltered();
    f.view().setFocus();
    QTest::keyClick(&f.view(), Qt::Key_A, Qt::ControlModifier);
    QApplication::clipboard()->clear();
    QTest::keyClick(&f.view(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), copied);
    QCOMPARE(f.rows().join('\n'), copied);
    // The scroll bar counts the shown lines.
    const std::int64_t rows = f.view().rowCount();
    const int page = f.view().verticalScrollBar()->pageStep();
    QCOMPARE(f.view().verticalScrollBar()->maximum(), std::max<int>(0, int(rows) - page));
}

void TestFilter::copyLimitCountsOnlyTheShownLines_data()
{
    QTest::addColumn<int>("show");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("copied"); // empty: refused as too large
    QTest::addColumn<int>("context");
    const QString small = "1 hit\n2 hit\n3 hit\n4 hit";
    QTest::newRow("only matching, the huge line left out") << int(Show::Matching) << "hit" << small << 0;
    QTest::newRow("all but matching, the huge line left out") << int(Show::NotMatching) << "BIG" << small << 0;
    QTest::newRow("the huge line shown") << int(Show::Matching) << "BIG|1 hit|4 hit" << "" << 0;
    QTest::newRow("the huge line around matches") << int(Show::Matching) << "1 hit|4 hit" << "" << 2;
    QTest::newRow("context, the huge line left out") << int(Show::Matching) << "1 hit" << "1 hit\n2 hit" << 1;
}

// A filtered list over a log larger than a copy may be: what counts against the limit is the
// lines shown, not the stretch of the file between the first and the last.
void TestFilter::copyLimitCountsOnlyTheShownLines()
{
    QFETCH(int, show);
    QFETCH(QString, pattern);
    QFETCH(QString, copied);
    QFETCH(int, context);
    FilterFixture f;
    const std::string head = "1 hit\n2 hit\nBIG";
    const std::string path = f.folder.sparse("filter.log", textlist::LogView::kCopyLimitBytes + (6 << 20), 0, head);
    f.folder.append("filter.log", "\n3 hit\n4 hit\n");
    f.writeSettings(path);
    f.show();
    f.waitIndexed();
    f.window->Find1->setDebounce(0);
    f.window->Filter1->setDebounce(0);
    f.window->Find1->bar()->regex()->setChecked(pattern.contains('|'));
    f.find(pattern);
    f.filter().setShow(static_cast<Show>(show));
    f.filter().setContext(context);
    f.waitFiltered();
    f.view().selectAll();
    QApplication::clipboard()->setText("before");
    f.view().copy();
    if (copied.isEmpty()) {
        QCOMPARE(f.messages.size(), 1);
        QVERIFY(f.messages[0].contains("too large"));
        QCOMPARE(QApplication::clipboard()->text(), QString("before"));
    } else {
        QCOMPARE(f.messages, QStringList());
        QCOMPARE(QApplication::clipboard()->text(), copied);
    }
}

// Only matching, all but matching, only matching again: the current match, hidden on the way,
// is the selection again, so Ctrl+C copies it.
void TestFilter::roundTripKeepsTheCurrentMatchSelected()
{
    FilterFixture f;
    f.showLog(log(0, 2999));
    f.find("hit");
    QTRY_VERIFY(f.window->Find1->current().has_value());
    const std::int64_t line = f.window->Find1->current()->line;
    QCOMPARE(f.view().selectedText(), QString("hit"));
    for (Show show : {Show::Matching, Show::NotMatching, Show::Matching}) {
        f.filter().setShow(show);
        f.waitFiltered();
    }
    QVERIFY(f.window->Find1->current().has_value());
    QCOMPARE(f.window->Find1->current()->line, line);
    QCOMPARE(f.view().selection().begin().line, line);
    QCOMPARE(f.view().selectedText(), QString("hit"));
    f.view().setFocus();
    QApplication::clipboard()->clear();
    QTest::keyClick(&f.view(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString("hit"));
    f.filter().setShow(Show::All);
    QCOMPARE(f.view().selectedText(), QString("hit"));
}

void TestFilter::switchingKeepsTheLineInView_data()
{
    QTest::addColumn<QString>("anchor"); // what the kept line is: "match", "selection", "top"
    QTest::addColumn<int>("show");
    QTest::addColumn<int>("line");
    QTest::newRow("current match, only matching") << "match" << int(Show::Matching) << 1500;
    QTest::newRow("selected line, all but matching") << "selection" << int(Show::NotMatching) << 1503;
    QTest::newRow("top line, only matching") << "top" << int(Show::Matching) << 1200;
}

void TestFilter::switchingKeepsTheLineInView()
{
    QFETCH(QString, anchor);
    QFETCH(int, show);
    QFETCH(int, line);
    FilterFixture f;
    f.showLog(log(0, 2999));
    textlist::LogView& v = f.view();
    f.find("hit");
    QTRY_VERIFY(f.window->Find1->current().has_value());
    // Next steps at once only once the search has covered the list and the typing pause is
    // over; before, it waits for the worker's results, which this loop would never let in.
    QTRY_VERIFY(!f.window->Find1->isSearching() && f.window->Find1->typingPaused());
    if (anchor == "match") {
        while (f.window->Find1->current()->line != line)
            f.window->Find1->findNext();
        v.scrollToLine(line - 5);
    } else if (anchor == "selection") {
        f.window->Find1->close(); // no current match
        v.scrollToLine(line - 7);
        v.selectRange({line, 0}, {line, 4});
    } else {
        f.window->Find1->close();
        v.selectRange({}, {}); // nothing selected: the top line is kept
        v.scrollToLine(line);
    }
    const std::int64_t height = v.rowOfLine(line) - v.topRow();
    QVERIFY(height >= 0);
    f.filter().setShow(static_cast<Show>(show));
    f.waitFiltered();
    QCOMPARE(v.lineAtRow(v.rowOfLine(line)), std::int64_t(line));
    QCOMPARE(v.rowOfLine(line) - v.topRow(), height);
    // Switched back, it is still there, in its context.
    f.filter().setShow(Show::All);
    QCOMPARE(v.rowOfLine(line) - v.topRow(), height);
    QCOMPARE(v.topLine(), line - height);
    if (anchor == "selection")
        QCOMPARE(v.selectedText(), QString::number(line));
}

void TestFilter::editMenuAndBarChoiceGoTogether()
{
    FilterFixture f;
    f.showLog("a hit\nb\n");
    f.find("hit");
    QComboBox* choice = f.window->Find1->bar()->showChoice();
    QCOMPARE(choice->count(), 3);
    QAction* only = nullptr;
    for (QAction* a : f.window->Edit1->actions())
        if (a->text() == "Show only matching lines")
            only = a;
    QVERIFY(only);
    only->trigger();
    QCOMPARE(choice->currentIndex(), int(Show::Matching));
    f.waitFiltered();
    QCOMPARE(f.rows(), QStringList{"a hit"});
    choice->setCurrentIndex(int(Show::NotMatching));
    QVERIFY(!only->isChecked());
    f.waitFiltered();
    QCOMPARE(f.rows(), QStringList{"b"});
    QTRY_COMPARE(f.window->Find1->bar()->filterNote(), QString("1 line shown"));
}

void TestFilter::emptyOrInvalidPatternShowsAllLines_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("note");
    QTest::newRow("empty") << "" << "All lines shown: nothing to match";
    QTest::newRow("invalid") << "(unclosed" << "All lines shown: the expression is invalid";
}

void TestFilter::emptyOrInvalidPatternShowsAllLines()
{
    QFETCH(QString, pattern);
    QFETCH(QString, note);
    FilterFixture f;
    f.showLog("x\n(unclosed y\nz\n");
    f.window->Find1->bar()->regex()->setChecked(true);
    f.find("y");
    f.filter().setShow(Show::Matching);
    f.waitFiltered();
    QCOMPARE(f.rows(), QStringList{"(unclosed y"});
    f.window->Find1->bar()->field()->setText(pattern);
    QTRY_COMPARE(f.rows(), (QStringList{"x", "(unclosed y", "z"}));
    QTRY_COMPARE(f.window->Find1->bar()->filterNote(), note);
}

void TestFilter::appendedLinesThatPassAppearAtTheEndWhileWatching()
{
    FilterFixture f;
    TFmSkarvel& w = f.showLog(log(1, 500) + "501 hit (unfin", 10, 10);
    w.BtnStartClick();
    f.find("hit");
    f.filter().setShow(Show::Matching);
    f.waitFiltered();
    QCOMPARE(f.view().rowCount(), 51);
    f.folder.append("filter.log", "ished)\nno\n502 hit\nnope\n");
    QTRY_COMPARE(f.view().rowCount(), 52);
    QCOMPARE(f.rows().last(), QString("502 hit"));
    QCOMPARE(f.rows().at(50), QString("501 hit (unfinished)")); // finished in place, shown once
    // The view follows the end, as the unfiltered list does.
    QTRY_COMPARE(f.view().verticalScrollBar()->value(), f.view().verticalScrollBar()->maximum());
    QTRY_VERIFY(f.view().topRow() + f.view().viewport()->height() / f.view().rowHeight() >= 52);
}

void TestFilter::clearAndRelistingComputeItAgain()
{
    FilterFixture f;
    TFmSkarvel& w = f.showLog("hit 1\nno\nhit 2\n", 10, 10);
    w.BtnStartClick();
    f.find("hit");
    f.filter().setShow(Show::Matching);
    f.waitFiltered();
    QCOMPARE(f.view().rowCount(), 2);
    w.BtnClearClick();
    QCOMPARE(f.view().rowCount(), 0);
    f.folder.append("filter.log", "no\nhit 3\n");
    QTRY_COMPARE(f.rows(), QStringList{"hit 3"});
    // Truncated and rewritten: listed again from the start, filtered again.
    f.folder.write("filter.log", "hit a\nhit b\nc\n");
    QTRY_COMPARE(f.rows(), (QStringList{"hit a", "hit b"}));
}

void TestFilter::typingKeyByKeyEndsWithTheRowsOfThePattern_data()
{
    // Keys: the text typed into the find field, one key at a time ('<' is Backspace); wait:
    // whether each key's rows are complete before the next key, or the next key cancels them.
    QTest::addColumn<int>("show");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("wait");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("grown, each key decided") << int(Show::Matching) << "request 77" << true << "request 77";
    QTest::newRow("grown, faster than the search") << int(Show::Matching) << "request 77" << false << "request 77";
    QTest::newRow("cut back") << int(Show::Matching) << "request 77<" << true << "request 7";
    QTest::newRow("all but, cut back and grown") << int(Show::NotMatching) << "request 7<5" << true << "request 5";
}

void TestFilter::typingKeyByKeyEndsWithTheRowsOfThePattern()
{
    QFETCH(int, show);
    QFETCH(QString, keys);
    QFETCH(bool, wait);
    QFETCH(QString, pattern);
    // Some 3 MB, so that each search is cut in two.
    std::string log;
    QStringList lines;
    for (int i = 0; i < 40'000; ++i) {
        const std::string line = "request " + std::to_string(i * 7 % 1000) + " handled ......................................";
        lines << QString::fromStdString(line);
        log += line + "\n";
    }
    FilterFixture f;
    f.showLog(log);
    f.window->Find1->setOptions(true, false);
    f.filter().setShow(static_cast<Show>(show));
    QLineEdit* field = f.window->Find1->bar()->field();
    for (QChar key : keys) {
        if (key == '<')
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, QString(key));
        if (wait)
            QTRY_VERIFY_WITH_TIMEOUT(f.filter().pattern().text == field->text() && !f.filter().isComputing(), 20000);
    }
    QCOMPARE(field->text(), pattern);
    QTRY_VERIFY_WITH_TIMEOUT(f.filter().pattern().text == pattern && !f.filter().isComputing(), 20000);
    QStringList expected;
    for (const QString& line : lines)
        if (line.contains(pattern) == (show == int(Show::Matching)))
            expected << line;
    QVERIFY(!expected.isEmpty());
    QCOMPARE(f.rows(), expected);
}

void TestFilter::numbersAndGoToLineUseFileLines()
{
    FilterFixture f;
    f.showLog(log(1, 100));
    f.find("hit");
    f.filter().setShow(Show::Matching);
    f.waitFiltered();
    textlist::LogView& v = f.view();
    QCOMPARE(v.fileLineNumber(v.lineAtRow(0)), 10);
    QCOMPARE(v.fileLineNumber(v.lineAtRow(9)), 100);
    // A line that is not shown: the nearest shown one after it.
    QVERIFY(tools::goToFileLine(&v, 42));
    QCOMPARE(v.selectedText(), QString("50 hit"));
    QVERIFY(tools::goToFileLine(&v, 99));
    QCOMPARE(v.selectedText(), QString("100 hit"));
}

void TestFilter::contextCopyGivesTheShownLinesWithoutSeparators_data()
{
    QTest::addColumn<int>("context");
    QTest::addColumn<QString>("from"); // the selection, from the start of one shown line...
    QTest::addColumn<QString>("to");   // ...to the end of another; empty: select all
    QTest::addColumn<QString>("copied");
    QTest::newRow("no context") << 0 << "" << "" << "c hit\ni hit";
    QTest::newRow("two groups") << 1 << "" << "" << "b\nc hit\nd\nh\ni hit\nj";
    QTest::newRow("across the gap") << 1 << "d" << "h" << "d\nh";
    QTest::newRow("groups merge, at both ends") << 3 << "" << "" << "a\nb\nc hit\nd\ne\nf\ng\nh\ni hit\nj";
}

// Copy gives the lines shown, with no mark where lines are left out between groups, and the
// shown lines keep their own numbers.
void TestFilter::contextCopyGivesTheShownLinesWithoutSeparators()
{
    QFETCH(int, context);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, copied);
    FilterFixture f;
    f.showLog("a\nb\nc hit\nd\ne\nf\ng\nh\ni hit\nj");
    f.find("hit");
    f.window->Find1->close(); // no current match: nothing is selected by find
    f.filter().setShow(Show::Matching);
    f.window->Find1->bar()->contextChoice()->setValue(context);
    f.waitFiltered();
    textlist::LogView& v = f.view();
    if (from.isEmpty()) {
        QCOMPARE(f.rows().join('\n'), copied);
        v.selectAll();
    } else {
        const auto lineOf = [&](const QString& text) { return std::int64_t(f.lines().indexOf(text)); };
        v.selectRange({lineOf(from), 0}, {lineOf(to), textlist::TextPoint::kLineEnd});
    }
    v.setFocus();
    QApplication::clipboard()->clear();
    QTest::keyClick(&v, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), copied);
    for (std::int64_t row = 0; row < v.rowCount(); ++row)
        QCOMPARE(v.fileLineNumber(v.lineAtRow(row)), std::int64_t(f.lines().indexOf(f.rows()[row]) + 1));
}

// On screen: the lines around the matches are lighter than the matches, still readable, and a
// dashed rule above a group marks the lines left out; groups that touch have none.
void TestFilter::contextLinesAreLighterAndGapsRuled()
{
    FilterFixture f;
    f.showLog("a\nhit\nb\nc\nd\nhit\ne\nf\nhit\ng\n");
    f.find("hit");
    f.window->Find1->close();
    f.filter().setShow(Show::Matching);
    f.window->Find1->bar()->contextChoice()->setValue(1);
    f.waitFiltered();
    // Line c is left out; the groups of the last two matches touch.
    QCOMPARE(f.rows().join(' '), QString("a hit b d hit e f hit g"));
    textlist::LogView& v = f.view();
    const QImage image = v.viewport()->grab().toImage();
    const int h = v.rowHeight();
    const QColor base = v.palette().color(QPalette::Base);
    // The colour of a row's darkest pixel, that of its text.
    const auto ink = [&](int row) {
        QColor darkest = base;
        for (int y = row * h + 1; y < (row + 1) * h; ++y)
            for (int x = 0; x < image.width() / 2; ++x)
                if (QColor c = image.pixelColor(x, y); c.lightness() < darkest.lightness())
                    darkest = c;
        return darkest;
    };
    // Drawn in the lighter colour (antialiased glyphs reach it at their darkest), which reads.
    const QColor lighter = textlist::lighterText(v.palette().color(QPalette::Text), base);
    QVERIFY(desktop::contrastRatio(lighter, base) >= 4.5);
    for (int match : {1, 4, 7})
        for (int around : {0, 2, 3, 5, 6, 8}) {
            QVERIFY(ink(match).lightness() + 30 < ink(around).lightness());
            QVERIFY(ink(around).lightness() >= lighter.lightness());
        }
    // The rule lies on the top pixel row of a row, past any text.
    const auto ruled = [&](int row) {
        int marked = 0;
        for (int x = image.width() / 2; x < image.width(); ++x)
            marked += image.pixelColor(x, row * h) != base;
        return marked;
    };
    QVERIFY(ruled(3) > image.width() / 8); // between b and d
    QCOMPARE(ruled(1), 0);
    QCOMPARE(ruled(6), 0); // between e and f, where two groups touch
    QVERIFY(ruled(3) < image.width() / 2 - 2); // dashed
    QVERIFY(!v.gapBeforeRow(0) && v.gapBeforeRow(3) && !v.gapBeforeRow(4));
    // The gutter rules the same place.
    f.window->LineNumbers1->setChecked(true);
    QTRY_COMPARE(f.window->Gutter1->height(), v.viewport()->height());
    const QImage gutter = f.window->Gutter1->grab().toImage();
    const QColor back = gutter.pixelColor(1, h + h / 2);
    QVERIFY(gutter.pixelColor(1, 3 * h) != back || gutter.pixelColor(2, 3 * h) != back);
    QCOMPARE(gutter.pixelColor(1, 2 * h), back);
}

// The choice counts only with only matching lines, and a new window starts with it as left.
void TestFilter::contextChoiceIsKeptAndAppliesToOnlyMatching()
{
    FilterFixture f;
    f.showLog("a\nb hit\nc\nd\n");
    f.find("hit");
    QSpinBox* context = f.window->Find1->bar()->contextChoice();
    QCOMPARE(context->maximum(), 9);
    QVERIFY(!context->isEnabled());
    f.filter().setShow(Show::Matching);
    QVERIFY(context->isEnabled());
    context->setValue(1);
    f.waitFiltered();
    QCOMPARE(f.rows(), (QStringList{"a", "b hit", "c"}));
    QTRY_COMPARE(f.window->Find1->bar()->filterNote(), QString("3 lines shown"));
    f.filter().setShow(Show::NotMatching);
    QVERIFY(!context->isEnabled());
    f.waitFiltered();
    QCOMPARE(f.rows(), (QStringList{"a", "c", "d"}));

    settings::Preferences prefs(f.folder.path("Skarvel.prefs"));
    QVERIFY(prefs.load().isEmpty());
    QCOMPARE(prefs.value("filter.context"), std::string("1"));
    f.window.reset();
    f.show();
    QCOMPARE(f.window->Filter1->context(), 1);
    QCOMPARE(f.window->Find1->bar()->contextChoice()->value(), 1);
}

// While watching: a match's after-context shows as its lines come, the lines before a new match
// show with it, and the rows are those of the whole log listed at once.
void TestFilter::contextFollowsAppendedLines()
{
    FilterFixture f;
    TFmSkarvel& w = f.showLog("1\n2\n3 hit\n4\n", 10, 10);
    w.BtnStartClick();
    f.find("hit");
    f.filter().setShow(Show::Matching);
    f.window->Find1->bar()->contextChoice()->setValue(2);
    f.waitFiltered();
    QCOMPARE(f.rows().join(' '), QString("1 2 3 hit 4"));
    f.folder.append("filter.log", "5\n6\n");
    QTRY_COMPARE(f.rows().join(' '), QString("1 2 3 hit 4 5"));
    f.folder.append("filter.log", "7\n8\n9\n10 hit\n11\n");
    QTRY_COMPARE(f.rows().join(' '), QString("1 2 3 hit 4 5 8 9 10 hit 11"));
    QVERIFY(f.view().gapBeforeRow(5));
    // The same lines when the whole log is filtered at once.
    f.filter().setShow(Show::All);
    f.filter().setShow(Show::Matching);
    f.waitFiltered();
    QCOMPARE(f.rows().join(' '), QString("1 2 3 hit 4 5 8 9 10 hit 11"));
}

// A new context shows other rows over the same matches: the current match stays selected, at
// the height it had.
void TestFilter::contextChangeKeepsTheCurrentMatchInPlace()
{
    FilterFixture f;
    f.showLog(log(0, 2999));
    textlist::LogView& v = f.view();
    f.find("hit");
    QTRY_VERIFY(f.window->Find1->current().has_value() && !f.window->Find1->isSearching());
    while (f.window->Find1->current()->line != 1500)
        f.window->Find1->findNext();
    f.filter().setShow(Show::Matching);
    f.waitFiltered();
    v.scrollToRow(v.rowOfLine(1500) - 4);
    // A hit every ten lines from line 0: 3 lines around each make groups of 7 (line 0 has
    // none before it); 9 lines, one group of all.
    for (const auto& [context, rows] : {std::pair{3, 2097}, {9, 3000}, {0, 300}}) {
        f.window->Find1->bar()->contextChoice()->setValue(context);
        QVERIFY(!f.filter().isComputing()); // no search: the matches are the same
        QCOMPARE(v.rowOfLine(1500) - v.topRow(), std::int64_t(4));
        QCOMPARE(v.selectedText(), QString("hit"));
        QCOMPARE(v.rowCount(), std::int64_t(rows));
    }
}

QTEST_MAIN(TestFilter)
#include "tst_filter.moc"
