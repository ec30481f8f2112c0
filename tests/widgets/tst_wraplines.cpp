#include "WindowFixture.h"
#include "settings/Preferences.h"
#include "textlist/FollowMark.h"
#include "textlist/LineGutter.h"
#include "textlist/LineLayout.h"
#include "textlist/ListPalette.h"
#include "tools/FindBar.h"
#include "tools/LogFind.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

using platform::Encoding;
using textlist::LogView;

// View > Wrap long lines: each line takes the screen rows the list's width needs; scrolling,
// selection, copy, find, the gutter and following the end go by the wrapped rows.
class TestWrapLines : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void breaksAtBlanksOrElseCharacters_data();
    void breaksAtBlanksOrElseCharacters();
    void scrollingStaysByLine();
    void selectionAcrossWrappedRowsCopiesTheLinesBytes();
    void gutterNumbersOnlyTheFirstRowOfALine();
    void endStaysInViewWhileAppending();
    void findRevealsAMatchOnALaterRow();
    void choiceIsKeptInThePreferencesFile();

private:
    void list(const std::string& bytes);
    void append(const std::string& bytes);
    int height() const { return view_->rowHeight(); }
    int visibleRows() const { return view_->viewport()->height() / view_->rowHeight(); }
    // The middle of a screen row, a little right of the list's left edge.
    QPoint rowPoint(int screenRow, int x = 3) const { return {x, screenRow * height() + height() / 2}; }

    std::unique_ptr<TestFolder> folder_;
    std::unique_ptr<follow::Listing> listing_;
    std::unique_ptr<follow::ListingRows> rows_;
    std::unique_ptr<LogView> view_;
};

namespace {

// Words that fill a few rows of a 400 pixel list.
std::string longLine(int words, const char* word = "lorem")
{
    std::string line;
    for (int i = 0; i < words; ++i)
        line += (i ? " " : "") + std::string(word) + std::to_string(i);
    return line;
}

int countColour(const QImage& image, QColor colour, int top, int bottom)
{
    int n = 0;
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

// Pixels of a band of rows not of the colour back.
int inkIn(const QImage& image, QColor back, int top, int bottom)
{
    int n = 0;
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) != back;
    return n;
}

QImage grab(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_RGB32);
    widget->render(&image);
    return image;
}

} // namespace

void TestWrapLines::init()
{
    folder_ = std::make_unique<TestFolder>();
    listing_ = std::make_unique<follow::Listing>();
    rows_ = std::make_unique<follow::ListingRows>(listing_.get());
    view_ = std::make_unique<LogView>(rows_.get());
    QFont font("Arial");
    font.setPixelSize(11);
    view_->setFont(font);
    view_->resize(400, 200);
    view_->setWrapLines(true);
    view_->show();
}

void TestWrapLines::cleanup()
{
    view_.reset();
    rows_.reset();
    listing_.reset();
    folder_.reset();
}

void TestWrapLines::list(const std::string& bytes)
{
    const std::string path = folder_->write("w.log", bytes);
    const platform::ReadOnlyFile file(path);
    listing_->appendFrom(file, listing_->lines().end(), file.size(), Encoding::Utf8);
}

void TestWrapLines::append(const std::string& bytes)
{
    folder_->append("w.log", bytes);
    const platform::ReadOnlyFile file(folder_->path("w.log"));
    listing_->appendFrom(file, listing_->lines().end(), file.size(), Encoding::Utf8);
}

void TestWrapLines::breaksAtBlanksOrElseCharacters_data()
{
    // The width is that of a piece of text; rows repeat the same letters, so each row's width
    // is that piece's whatever the font.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("widthOf");
    QTest::addColumn<qreal>("tail");
    QTest::addColumn<QList<int>>("starts");
    QTest::newRow("fits") << "short line" << "short line" << 0.0 << QList<int>{0};
    QTest::newRow("after the last blank that fits") << "alpha beta gamma" << "alpha beta ga" << 0.0 << QList<int>{0, 11};
    QTest::newRow("every row a word") << "abcd abcd abcd" << "abcd ab" << 0.0 << QList<int>{0, 5, 10};
    QTest::newRow("blanks at a break hang") << "abcd    abcd" << "abcd" << 0.0 << QList<int>{0, 8};
    QTest::newRow("a tab is a blank") << "abcd\tabcd" << "abcd" << 0.0 << QList<int>{0, 5};
    QTest::newRow("trailing blanks take no row") << "abcd    " << "abcd" << 0.0 << QList<int>{0};
    QTest::newRow("a word wider than a row") << "aaaaaaaaaa" << "aaaa" << 0.0 << QList<int>{0, 4, 8};
    QTest::newRow("a long word after a short one") << "aaaa aaaaaaaaaa" << "aaaa" << 0.0 << QList<int>{0, 5, 9, 13};
    QTest::newRow("at least a character a row") << "abc" << "" << 0.0 << QList<int>{0, 1, 2};
    QTest::newRow("a surrogate pair stays whole") << QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80") << ""
                                                << 0.0 << QList<int>{0, 2};
    QTest::newRow("the tail goes with the last word") << "abcd abcd" << "abcd abcd" << 3.0 << QList<int>{0, 5};
}

void TestWrapLines::breaksAtBlanksOrElseCharacters()
{
    QFETCH(QString, text);
    QFETCH(QString, widthOf);
    QFETCH(qreal, tail);
    QFETCH(QList<int>, starts);
    QFont font("Arial");
    font.setPixelSize(11);
    font.setKerning(false);
    const QFontMetricsF metrics(font);
    const textlist::LineLayout layout(text, metrics);
    const qreal width = std::max<qreal>(0.5, textlist::LineLayout(widthOf, metrics).width());
    const std::vector<int> got = textlist::wrapColumns(text, layout, width, tail);
    QCOMPARE(QList<int>(got.begin(), got.end()), starts);
}

void TestWrapLines::scrollingStaysByLine()
{
    // Lines of a few rows each, and one taller than the view.
    std::string log;
    for (int i = 0; i < 40; ++i)
        log += (i == 20 ? longLine(300) : longLine(20)) + "\n";
    list(log);
    QVERIFY(!view_->horizontalScrollBar()->isVisible());
    QVERIFY(view_->screenRowStarts(0).size() >= 3);
    const int view = visibleRows();
    const int tall = static_cast<int>(view_->screenRowStarts(20).size());
    QVERIFY(tall > view + 2);

    // Keys, the wheel and the bar step by lines, each shown from its first row.
    view_->scrollToLine(0);
    QTest::keyClick(view_.get(), Qt::Key_Down);
    QCOMPARE(view_->topLine(), 1);
    grab(view_->viewport());
    QCOMPARE(view_->paintedTops().front(), (textlist::LineTop{1, 0}));
    QWheelEvent notch(QPointF(5, 5), view_->viewport()->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view_->viewport(), &notch);
    QCOMPARE(view_->topLine(), 1 + QApplication::wheelScrollLines());
    QTest::keyClick(view_.get(), Qt::Key_Up);
    QCOMPARE(view_->topLine(), QApplication::wheelScrollLines());
    view_->verticalScrollBar()->setValue(10);
    QCOMPARE(view_->topLine(), 10);
    grab(view_->viewport());
    QCOMPARE(view_->paintedTops().front(), (textlist::LineTop{10, 0}));
    QTest::keyClick(view_.get(), Qt::Key_PageDown); // the first line not wholly shown comes to the top
    const std::int64_t paged = view_->topLine();
    QVERIFY(paged > 11);
    QVERIFY(paged <= 10 + view);
    QTest::keyClick(view_.get(), Qt::Key_PageUp);
    QVERIFY(view_->topLine() < paged);

    // Within the tall line, the wheel, Down and Up step by its screen rows.
    const std::vector<int> starts = view_->screenRowStarts(20);
    view_->scrollToLine(20);
    QApplication::sendEvent(view_->viewport(), &notch);
    QCOMPARE(view_->topLine(), 20);
    QCOMPARE(view_->placeAt(rowPoint(0)), (textlist::TextPoint{20, starts[QApplication::wheelScrollLines()]}));
    view_->scrollToLine(20);
    for (int press = 1; press <= tall - view; ++press) {
        QTest::keyClick(view_.get(), Qt::Key_Down);
        QCOMPARE(view_->topLine(), 20);
        QCOMPARE(view_->placeAt(rowPoint(0)), (textlist::TextPoint{20, starts[press]}));
    }
    QTest::keyClick(view_.get(), Qt::Key_Down); // its last row was at the bottom
    QCOMPARE(view_->topLine(), 21);
    QTest::keyClick(view_.get(), Qt::Key_Up); // back in at its end
    QCOMPARE(view_->topLine(), 20);
    QCOMPARE(view_->placeAt(rowPoint(view - 1)), (textlist::TextPoint{20, starts.back()}));
    QCOMPARE(view_->placeAt(rowPoint(view)), (textlist::TextPoint{21, 0}));
}

void TestWrapLines::selectionAcrossWrappedRowsCopiesTheLinesBytes()
{
    const std::string wrapped = longLine(20);
    list("first\n" + wrapped + "\nafter the long line\n");
    const std::vector<int> starts = view_->screenRowStarts(1);
    QVERIFY(starts.size() >= 3);
    const int next = 1 + static_cast<int>(starts.size()); // the screen row of line 2

    // From the start of the long line's second row to the end of the next line.
    QTest::mousePress(view_->viewport(), Qt::LeftButton, {}, rowPoint(2));
    QTest::mouseMove(view_->viewport(), rowPoint(next, 390));
    QTest::mouseRelease(view_->viewport(), Qt::LeftButton, {}, rowPoint(next, 390));
    QCOMPARE(view_->selection().begin(), (textlist::TextPoint{1, starts[1]}));
    QCOMPARE(view_->selection().end(), (textlist::TextPoint{2, 19}));
    QApplication::clipboard()->clear();
    view_->copy();
    QCOMPARE(QApplication::clipboard()->text(), QString::fromStdString(wrapped).mid(starts[1]) + "\nafter the long line");

    // Painted on each of the rows it covers, none of the others.
    const QColor selected = textlist::ListInks::of(view_->palette()).selectedBack;
    const QImage image = grab(view_->viewport());
    const int h = height();
    QCOMPARE(countColour(image, selected, 0, 2 * h), 0);
    for (int row = 2; row <= next; ++row)
        QVERIFY2(countColour(image, selected, row * h, (row + 1) * h) > 0, qPrintable(QString::number(row)));
    QCOMPARE(countColour(image, selected, (next + 1) * h, image.height()), 0);

    // All of it: the lines' bytes, with no breaks where they wrap.
    view_->selectAll();
    QApplication::clipboard()->clear();
    view_->copy();
    QCOMPARE(QApplication::clipboard()->text(), "first\n" + QString::fromStdString(wrapped) + "\nafter the long line");
}

void TestWrapLines::gutterNumbersOnlyTheFirstRowOfALine()
{
    list("one\n" + longLine(20) + "\nthree\n");
    auto* gutter = new textlist::LineGutter(view_.get(), listing_.get());
    gutter->setShown(true);
    grab(view_->viewport()); // the gutter takes its room, and the lines wrap in what is left
    QTRY_VERIFY(gutter->isVisible() && gutter->width() == gutter->neededWidth());
    grab(view_->viewport());
    const int rows = static_cast<int>(view_->screenRowStarts(1).size());
    QVERIFY(rows >= 3);
    QCOMPARE(view_->paintedTops(), (std::vector<textlist::LineTop>{{0, 0}, {1, height()}, {2, (1 + rows) * height()}}));
    const QImage image = grab(gutter);
    const QColor back = image.pixelColor(0, 0);
    const int h = height();
    for (int row = 0; row < 2 + rows; ++row) {
        const bool numbered = row == 0 || row == 1 || row == 1 + rows;
        QVERIFY2((inkIn(image, back, row * h, (row + 1) * h) > 0) == numbered, qPrintable(QString::number(row)));
    }
}

void TestWrapLines::endStaysInViewWhileAppending()
{
    std::string log;
    for (int i = 0; i < 30; ++i)
        log += "line " + std::to_string(i) + "\n";
    list(log);
    const int view = visibleRows();
    // A line of a few rows: its last row at the bottom.
    append(longLine(20) + "\n");
    const int rows = static_cast<int>(view_->screenRowStarts(30).size());
    QVERIFY(rows >= 3);
    QTRY_VERIFY((grab(view_->viewport()), !view_->paintedTops().empty() &&
                 view_->paintedTops().back() == (textlist::LineTop{30, (view - rows) * height()})));

    // One taller than the view, cut on screen: its last row, with the cut mark, at the bottom.
    const std::string huge = longLine(3000) + "\n";
    QVERIFY(huge.size() > LogView::kDisplayBytes);
    append(huge);
    const std::vector<int> starts = view_->screenRowStarts(31);
    QVERIFY(static_cast<int>(starts.size()) > view);
    const int shown = static_cast<int>(view_->lineText(31).size());
    QTRY_COMPARE(view_->placeAt(rowPoint(view - 1, 395)), (textlist::TextPoint{31, shown}));
    QCOMPARE(view_->placeAt(rowPoint(view - 1)), (textlist::TextPoint{31, starts.back()}));
    QCOMPARE(view_->placeAt(rowPoint(0)), (textlist::TextPoint{31, starts[starts.size() - view]}));

    // Not kept: a step up within that line leaves the end, and new lines show the mark.
    view_->endFollow().setKeepEnd(false);
    QTest::keyClick(view_.get(), Qt::Key_Up);
    QCOMPARE(view_->placeAt(rowPoint(0)), (textlist::TextPoint{31, starts[starts.size() - view - 1]}));
    append("newest\n");
    QTRY_VERIFY(view_->endFollow().markShown());
    QCOMPARE(view_->placeAt(rowPoint(0)), (textlist::TextPoint{31, starts[starts.size() - view - 1]}));
    view_->endFollow().mark()->click(); // to the end: the newest line's row at the bottom
    QCOMPARE(view_->placeAt(rowPoint(view - 1)), (textlist::TextPoint{32, 0}));
}

namespace {

struct WrapFixture : WindowFixture {
    TFmSkarvel& showLog(const std::string& contents)
    {
        showWithLog("wrap.log", contents);
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("window not active");
        window->Find1->setDebounce(0);
        return *window;
    }
};

} // namespace

void TestWrapLines::findRevealsAMatchOnALaterRow()
{
    // The second match of line 250 is rows down its wrapped text, after lines of a few rows.
    std::string log;
    for (int i = 0; i < 300; ++i)
        log += i == 250 ? "NEEDLE " + longLine(60) + " NEEDLE\n" : (i < 250 ? longLine(20) : "line") + "\n";
    WrapFixture f;
    TFmSkarvel& w = f.showLog(log);
    w.WrapLines1->setChecked(true);
    LogView& list = *w.MFileList;
    list.scrollToLine(0);
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(w.Find1->bar()->field(), "NEEDLE");
    QTRY_COMPARE(list.selection().begin(), (textlist::TextPoint{250, 0}));
    list.scrollToLine(0);
    w.Find1->findNext();
    const int column = static_cast<int>(list.lineText(250).lastIndexOf("NEEDLE"));
    QTRY_COMPARE(list.selection().begin(), (textlist::TextPoint{250, column}));
    const std::vector<int> starts = list.screenRowStarts(250);
    const int sub = textlist::wrappedRowOf(starts, column);
    QVERIFY(sub >= 3);

    // The match's row is in view, the current match (selected) on that row alone, the other
    // match on the line's first row.
    const QImage image = grab(list.viewport());
    const auto top = std::find_if(list.paintedTops().begin(), list.paintedTops().end(),
                                  [&](const textlist::LineTop& t) { return list.lineAtRow(t.row) == 250; });
    QVERIFY(top != list.paintedTops().end());
    const int h = list.rowHeight();
    const int y = top->y + sub * h;
    QVERIFY(y >= 0 && y + h <= list.viewport()->height());
    const textlist::ListInks inks = textlist::ListInks::of(list.palette());
    QVERIFY(countColour(image, inks.selectedBack, y, y + h) > 0);
    QCOMPARE(countColour(image, inks.selectedBack, 0, y) + countColour(image, inks.selectedBack, y + h, image.height()), 0);
    QVERIFY(countColour(image, inks.matchBack, top->y, top->y + h) > 0);
    QCOMPARE(countColour(image, inks.matchBack, top->y + h, image.height()), 0);
}

void TestWrapLines::choiceIsKeptInThePreferencesFile()
{
    WrapFixture f;
    f.showLog(longLine(200) + "\n");
    QVERIFY(!f.window->WrapLines1->isChecked()); // off by default
    QVERIFY(!f.window->MFileList->wrapsLines());
    QVERIFY(f.window->View1->actions().contains(f.window->WrapLines1));
    f.window->WrapLines1->setChecked(true);
    QVERIFY(f.window->MFileList->wrapsLines());
    settings::Preferences prefs(f.folder.path("Skarvel.prefs"));
    QVERIFY(prefs.load().isEmpty());
    QVERIFY(prefs.flag("view.wrapLines", false));
    f.show();
    QVERIFY(f.window->WrapLines1->isChecked());
    QVERIFY(f.window->MFileList->wrapsLines());
    QVERIFY(f.window->MFileList->screenRowStarts(0).size() > 1);
}

QTEST_MAIN(TestWrapLines)
#include "tst_wraplines.moc"
