/*
 * Lists real files through Listing, ListingRows and LogView, then works the view with mouse, keys
 * and direct calls and checks its text, the clipboard, the scroll position and painted pixels.
 * Every test gets a new chain of these objects; the clipboard is shared by the whole program, so
 * tests that must show it untouched first put a known text there. To grow a list, a test appends
 * to the file, opens a new ReadOnlyFile and hands appendFrom the range from the end already listed
 * to the new size. Painting, long listings and worker copies finish through events, so those
 * checks wait.
 */
#include "TestFiles.h"
#include "platform/FileAccess.h"
#include "desktop/MessageBox.h"
#include "follow/ListingRows.h"
#include "textlist/LogView.h"
#include "textlist/LogViewMenu.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QScrollBar>
#include <QtTest>
#include <cstdio>

using platform::Encoding;
using textlist::LogView;

class TestLogView : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before and cleanup after each test function; neither is a test itself.
    void init();
    void cleanup();
    void paintsTheVisibleLines();
    void dragSelectsAndCopies();
    void shiftClickExtendsTheSelection();
    void selectAllAndCopyTakeEveryLine();
    void doubleClickSelectsAWord();
    void contextMenuOffersCopyAndSelectAll();
    void keysScroll();
    void followsTheEndAfterAppending();
    void appendsComeIntoViewOnceAFrameAndYieldToAScroll();
    void growingListRepaintsItsBarsOnlyWhenTheyChange();
    void longLineIsCutOnScreenButCopiedWhole();
    void hugeSelectionIsNotCopied();
    void fewCharactersOfAHugeLineAreCopied();
    void cutLineEndsInACutMark();
    void replacedFileShowsNoForeignBytes();
    void bigCopyIsMadeOnAWorker();
    void clearDropsTheCopyRunning();

private:
    void list(const std::string& bytes, Encoding encoding = Encoding::Utf8);
    QPoint cell(std::int64_t line, int column);

    // Declared in the order they are built: rows_ is given a pointer to listing_, and view_ one to
    // rows_, so each must outlive the next.
    std::unique_ptr<TestFolder> folder_;
    std::unique_ptr<follow::Listing> listing_;
    std::unique_ptr<follow::ListingRows> rows_;
    std::unique_ptr<LogView> view_;
    QStringList messages_;
};

void TestLogView::init()
{
    folder_ = std::make_unique<TestFolder>();
    listing_ = std::make_unique<follow::Listing>();
    rows_ = std::make_unique<follow::ListingRows>(listing_.get());
    view_ = std::make_unique<LogView>(rows_.get());
    // A set font size and view size keep the rows per page from depending on the desktop's
    // defaults.
    QFont font("Arial");
    font.setPixelSize(11);
    view_->setFont(font);
    view_->resize(400, 200);
    view_->show();
    // The test object lives through all tests, so messages of the previous one would still be
    // here.
    messages_.clear();
    // Messages land in messages_, where a test can count them and read their text.
    desktop::setMessageBoxHandler([this](const QString& text, const QString&) { messages_ << text; });
}

void TestLogView::cleanup()
{
    // The handler captures this object, so it is taken out before anything is torn down.
    desktop::setMessageBoxHandler({});
    // Reverse order of init: the view goes before the rows it points to, and the rows before their
    // listing.
    view_.reset();
    rows_.reset();
    listing_.reset();
    folder_.reset();
}

// Meant for the first listing of a test: the bytes become the file's content, and the range starts
// at the listing's end, which is still 0 then. The file object ends with this function, while the
// view goes on reading rows afterwards.
void TestLogView::list(const std::string& bytes, Encoding encoding)
{
    const std::string path = folder_->write("v.log", bytes);
    const platform::ReadOnlyFile file(path);
    listing_->appendFrom(file, listing_->lines().end(), file.size(), encoding);
}

// The left edge of a column, half a line down, in viewport coordinates.
QPoint TestLogView::cell(std::int64_t line, int column)
{
    const int height = QFontMetrics(view_->font()).lineSpacing();
    QFont f = view_->font();
    // Without kerning a prefix is as wide as the sum of its characters, so a column's place does
    // not shift with the letter pairs around it.
    f.setKerning(false);
    const int x = 2 + QFontMetrics(f).horizontalAdvance(view_->lineText(line).left(column)) -
                  view_->horizontalScrollBar()->value();
    return {x, static_cast<int>((line - view_->topLine()) * height + height / 2)};
}

void TestLogView::paintsTheVisibleLines()
{
    QImage empty(view_->viewport()->size(), QImage::Format_RGB32);
    view_->viewport()->render(&empty);
    list("first line\nsecond line\n");
    QImage painted(view_->viewport()->size(), QImage::Format_RGB32);
    view_->viewport()->render(&painted);
    QVERIFY(painted != empty);
    // Text stands in the first two line rows only.
    const int height = QFontMetrics(view_->font()).lineSpacing();
    // Two short lines do not reach the bottom right corner, so its pixel gives the background
    // colour.
    const QRgb background = painted.pixel(painted.width() - 1, painted.height() - 1);
    auto rowHasInk = [&](int row) {
        // The second bound keeps a row that is cut off by the image's lower edge from being read
        // past it.
        for (int y = row * height; y < (row + 1) * height && y < painted.height(); ++y)
            for (int x = 0; x < painted.width(); ++x)
                if (painted.pixel(x, y) != background)
                    return true;
        return false;
    };
    QVERIFY(rowHasInk(0));
    QVERIFY(rowHasInk(1));
    QVERIFY(!rowHasInk(3));
}

void TestLogView::dragSelectsAndCopies()
{
    list("alpha beta\ngamma delta\n");
    // Column 6 lies just before "beta" and column 5 of the next line just after "gamma"; the line
    // break between them is copied as one newline.
    QTest::mousePress(view_->viewport(), Qt::LeftButton, {}, cell(0, 6));
    QTest::mouseMove(view_->viewport(), cell(1, 5));
    QTest::mouseRelease(view_->viewport(), Qt::LeftButton, {}, cell(1, 5));
    QCOMPARE(view_->selectedText(), QString("beta\ngamma"));
    QTest::keyClick(view_.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString("beta\ngamma"));
}

void TestLogView::shiftClickExtendsTheSelection()
{
    list("one two three\n");
    // The plain click sets the fixed end at column 4; the click with Shift moves only the other
    // end, to 7, which encloses "two".
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, cell(0, 4));
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, Qt::ShiftModifier, cell(0, 7));
    QCOMPARE(view_->selectedText(), QString("two"));
}

void TestLogView::selectAllAndCopyTakeEveryLine()
{
    // Covers a CRLF ending, a blank line and a last line without an ending: the copy has plain
    // newlines, keeps the blank line and adds nothing at the end.
    list("a\r\nb\n\nlast open");
    QTest::keyClick(view_.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view_.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString("a\nb\n\nlast open"));
}

void TestLogView::doubleClickSelectsAWord()
{
    list("error in module_x now\n");
    // Column 12 falls on the "u" of module_x, which spans columns 9 to 16; the underscore must not
    // split the word.
    QTest::mouseDClick(view_->viewport(), Qt::LeftButton, {}, cell(0, 12));
    QCOMPARE(view_->selectedText(), QString("module_x"));
}

void TestLogView::contextMenuOffersCopyAndSelectAll()
{
    list("x\n");
    // The caller owns the menu, so it is deleted here, before cleanup deletes the view.
    std::unique_ptr<QMenu> menu(textlist::createLogViewMenu(view_.get()));
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    QCOMPARE(texts, QStringList({"&Copy", "Select &All"}));
    QVERIFY(!menu->actions().first()->isEnabled()); // nothing selected yet
    menu->actions().last()->trigger();
    // The line's own newline is not part of the selection.
    QCOMPARE(view_->selectedText(), QString("x"));
}

void TestLogView::keysScroll()
{
    std::string bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += "line " + std::to_string(i) + "\n";
    list(bytes);
    // The list follows its end while it is filled, so the key test first goes to a known place,
    // the top.
    QTest::keyClick(view_.get(), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(view_->topLine(), 0);
    QTest::keyClick(view_.get(), Qt::Key_Down);
    QCOMPARE(view_->topLine(), 1);
    const int page = view_->verticalScrollBar()->pageStep();
    QTest::keyClick(view_.get(), Qt::Key_PageDown);
    QCOMPARE(view_->topLine(), 1 + page);
    QTest::keyClick(view_.get(), Qt::Key_Up);
    QCOMPARE(view_->topLine(), page);
    QTest::keyClick(view_.get(), Qt::Key_End, Qt::ControlModifier);
    // The end is reached when the last page is full, so the top line stops at 1000 - page and not
    // at 999.
    QCOMPARE(view_->topLine(), 1000 - page);
    view_->scrollToLine(500);
    QCOMPARE(view_->topLine(), 500);
    QImage image(view_->viewport()->size(), QImage::Format_RGB32);
    view_->viewport()->render(&image); // paints line 500 on, reading only near it
    QCOMPARE(view_->lineText(500), QString("line 500"));
}

void TestLogView::followsTheEndAfterAppending()
{
    std::string bytes;
    for (int i = 0; i < 100; ++i)
        bytes += "row\n";
    list(bytes);
    // The view is moved to the top before the append: following the end does not depend on having
    // been there.
    view_->scrollToLine(0);
    folder_->append("v.log", "newest\n");
    const platform::ReadOnlyFile file(folder_->path("v.log"));
    listing_->appendFrom(file, listing_->lines().end(), file.size(), Encoding::Utf8);
    QCOMPARE(view_->topLine() + view_->verticalScrollBar()->pageStep(), view_->lineCount());
}

namespace {
// Runs events until a timer started now for ms has fired: every timer due sooner has fired too.
void runTimersDueWithin(int ms)
{
    QTimer marker;
    marker.setSingleShot(true);
    // A coarse timer may fire some percent early, ahead of timers due sooner, which would break
    // the promise above.
    marker.setTimerType(Qt::PreciseTimer);
    QSignalSpy fired(&marker, &QTimer::timeout);
    marker.start(ms);
    // The wait ends at the first timeout; 60000 is only the limit for a slow machine.
    QVERIFY(fired.wait(60000));
}
} // namespace

void TestLogView::appendsComeIntoViewOnceAFrameAndYieldToAScroll()
{
    std::string bytes;
    for (int i = 0; i < 500; ++i)
        bytes += "row\n";
    list(bytes);
    view_->viewport()->repaint(); // a frame was just painted: the next append waits for the next
    folder_->append("v.log", bytes);
    const platform::ReadOnlyFile file(folder_->path("v.log"));
    listing_->appendFrom(file, listing_->lines().end(), file.size(), Encoding::Utf8);
    QTRY_COMPARE(view_->topLine() + view_->verticalScrollBar()->pageStep(), view_->lineCount());

    // Painted again just before the append, so that its move to the end is still pending when the
    // scroll below is asked for.
    view_->viewport()->repaint();
    folder_->append("v.log", bytes);
    const platform::ReadOnlyFile again(folder_->path("v.log"));
    listing_->appendFrom(again, listing_->lines().end(), again.size(), Encoding::Utf8);
    view_->scrollToLine(3); // asked for before that frame came: it stays
    runTimersDueWithin(50); // the frame's, if it were still to come, among them
    QCOMPARE(view_->topLine(), 3);
    // Three batches of 500: the rows are all listed although the view did not move to them.
    QCOMPARE(view_->lineCount(), 1500);
}

namespace {
// Counts the paint events each watched widget gets.
class PaintCounter : public QObject {
public:
    void watch(QWidget* widget) { widget->installEventFilter(this); }
    // A widget that got no paint has no entry, and value() then gives 0.
    int of(QObject* widget) const { return counts_.value(widget); }
    void reset() { counts_.clear(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++counts_[watched];
        // Returning false lets the event go on to the widget, so counting does not stop it from
        // painting.
        return false;
    }

private:
    QHash<QObject*, int> counts_;
};
} // namespace

void TestLogView::growingListRepaintsItsBarsOnlyWhenTheyChange()
{
    std::string rows;
    for (int i = 0; i < 2000; ++i)
        rows += "row\n";
    // The spy is there before the first rows, so their paint cannot be missed by the wait below.
    QSignalSpy painted(view_.get(), &LogView::painted);
    list(rows);
    QTRY_VERIFY(painted.count() > 0); // shown
    runTimersDueWithin(50);          // and settled: the paints that one set off are done
    QScrollBar* bar = view_->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    // Counting starts only after the view has settled at its end, so the zeros below speak of the
    // five batches alone.
    PaintCounter paints;
    for (QWidget* w : {static_cast<QWidget*>(view_.get()), view_->viewport(), static_cast<QWidget*>(bar),
                       static_cast<QWidget*>(view_->horizontalScrollBar())})
        paints.watch(w);

    // Each batch comes in a frame of its own and changes the range; at the end of 2000 rows the
    // handle stays where it is, so only the lines are painted.
    for (int batch = 0; batch < 5; ++batch) {
        // Taken before the append, so only a frame that came after it ends the wait.
        const qsizetype before = painted.count();
        folder_->append("v.log", "more\nrows\n");
        const platform::ReadOnlyFile file(folder_->path("v.log"));
        listing_->appendFrom(file, listing_->lines().end(), file.size(), Encoding::Utf8);
        QTRY_VERIFY(painted.count() > before); // its frame came
    }
    QCOMPARE(view_->lineCount(), 2010);
    QTRY_COMPARE(bar->value(), bar->maximum());
    runTimersDueWithin(50); // the paints the last frame set off are done
    QVERIFY(paints.of(view_->viewport()) >= 1);
    QCOMPARE(paints.of(bar), 0);
    QCOMPARE(paints.of(view_->horizontalScrollBar()), 0);
    QCOMPARE(paints.of(view_.get()), 0); // the frame, painted under the bars when they are laid out

    // Its handle moves: the bar is painted.
    view_->scrollToLine(0);
    // This also proves that the counter sees the bar's paints, without which the zero above would
    // mean little.
    QTRY_VERIFY(paints.of(bar) >= 1);
}

void TestLogView::longLineIsCutOnScreenButCopiedWhole()
{
    const std::string longLine(LogView::kDisplayBytes * 3, 'w');
    list("short\n" + longLine + "\n");
    // Each "w" is one byte and one character, so the limit in bytes can be compared with a length
    // in characters.
    QCOMPARE(view_->lineText(1).size(), static_cast<qsizetype>(LogView::kDisplayBytes));
    view_->selectAll();
    QCOMPARE(view_->selectedText(), QString("short\n") + QString::fromStdString(longLine));
}

void TestLogView::hugeSelectionIsNotCopied()
{
    const std::string path = folder_->sparse("v.log", LogView::kCopyLimitBytes + 10);
    const platform::ReadOnlyFile file(path);
    listing_->appendFrom(file, 0, file.size(), Encoding::Ansi);
    QTRY_VERIFY(!listing_->isListing()); // listed on the worker
    // If this text is still there at the end, the refused copy left the clipboard alone.
    QApplication::clipboard()->setText("before");
    view_->selectAll();
    view_->copy();
    QCOMPARE(messages_.size(), 1);
    QVERIFY(messages_[0].contains("too large"));
    QCOMPARE(QApplication::clipboard()->text(), QString("before"));
}

void TestLogView::fewCharactersOfAHugeLineAreCopied()
{
    // What counts against the copy limit is what is selected, not the lines it lies in.
    const std::string path = folder_->sparse("v.log", LogView::kCopyLimitBytes + (36 << 20), 0, "0123456789abcdefgh");
    const platform::ReadOnlyFile file(path);
    listing_->appendFrom(file, 0, file.size(), Encoding::Ansi);
    QTRY_VERIFY(!listing_->isListing()); // listed on the worker
    view_->selectAll();
    view_->copy();
    QCOMPARE(messages_.size(), 1); // the whole 100 MiB line is still too much
    QVERIFY(messages_[0].contains("MiB"));
    // Emptied so that the check below speaks of the second copy only.
    messages_.clear();
    QApplication::clipboard()->setText("before");
    // The end column is not included: columns 5 to 14 are "56789abcde".
    view_->selectRange({0, 5}, {0, 15}); // ten characters inside it
    view_->copy();
    QVERIFY(messages_.isEmpty());
    QCOMPARE(QApplication::clipboard()->text(), QString("56789abcde"));
}

void TestLogView::cutLineEndsInACutMark()
{
    // A line of blanks longer than is shown: past its end, only the cut mark can be drawn.
    list(std::string(LogView::kDisplayBytes + 100, ' ') + "\n");
    view_->grab(); // the first paint measures the line
    QScrollBar* h = view_->horizontalScrollBar();
    // At the far right the end of the cut line is in view, where the mark stands.
    h->setValue(h->maximum());
    const QImage image = view_->viewport()->grab().toImage();
    const QRgb background = view_->palette().color(QPalette::Base).rgb();
    const int rowHeight = QFontMetrics(view_->font()).lineSpacing();
    bool marked = false;
    for (int y = 0; y < rowHeight; ++y)
        for (int x = 0; x < image.width(); ++x)
            marked |= image.pixel(x, y) != background;
    QVERIFY(marked);
    // The mark is only drawn: the line's text holds the blanks and nothing more.
    QCOMPARE(view_->lineText(0), QString(static_cast<qsizetype>(LogView::kDisplayBytes), ' '));
}

void TestLogView::replacedFileShowsNoForeignBytes()
{
    list("original\n");
    const std::string path = folder_->path("v.log");
    // The listed file is moved aside and another takes its name. Both hold 9 bytes, so neither the
    // name nor the size tells them apart; only a view that stays with the file itself shows
    // "original".
    std::rename(path.c_str(), folder_->path("v.old").c_str());
    folder_->write("v.log", "FOREIGN!\n");
    // The list reads the file it listed, wherever its name has gone.
    QCOMPARE(view_->lineText(0), QString("original"));
    QVERIFY(!listing_->bytesGone());
}

namespace {

std::string numbered(const char* word, int lines)
{
    // Each row has colour codes and a two-byte letter, so its bytes and its shown characters
    // differ in number, and a copy must decode rows as the view does.
    std::string out;
    for (int i = 0; i < lines; ++i)
        out += std::string(word) + " " + std::to_string(i) + " \x1b[32mgreen\x1b[0m caf\xc3\xa9\n";
    return out;
}

} // namespace

void TestLogView::bigCopyIsMadeOnAWorker()
{
    list(numbered("line", 3000));
    view_->setCopyOnWorkerBytes(0); // every copy on the worker
    // Both ends lie inside a row, so the worker has to cut the first and last rows as selectedText
    // does.
    view_->selectRange({3, 2}, {2500, 4});
    const QString expected = view_->selectedText(); // read here, row by row
    QApplication::clipboard()->setText("before");
    view_->copy();
    // The copy call returns while the worker is still at it; the clipboard is filled later,
    // through events.
    QVERIFY(view_->isCopying());
    QTRY_COMPARE(QApplication::clipboard()->text(), expected);
    QVERIFY(!view_->isCopying());
    QVERIFY(messages_.isEmpty());
}

void TestLogView::clearDropsTheCopyRunning()
{
    list(numbered("first", 3000));
    view_->setCopyOnWorkerBytes(0);
    // Records each change of the clipboard, so a late result of the dropped copy would show up as
    // an extra entry.
    QStringList seen;
    connect(QApplication::clipboard(), &QClipboard::dataChanged, view_.get(),
            [&seen] { seen << QApplication::clipboard()->text(); });
    view_->selectAll();
    view_->copy();
    QVERIFY(view_->isCopying());
    // Noted before the Clear: the later append starts at this position and so lists only the new
    // lines.
    const std::int64_t listedTo = listing_->lines().end();
    listing_->Clear();
    // No events run in between: the Clear itself must end the copy.
    QVERIFY(!view_->isCopying());
    // Lines listed after the Clear, copied in turn: only their text reaches the clipboard.
    folder_->append("v.log", numbered("second", 2000));
    const platform::ReadOnlyFile file(folder_->path("v.log"));
    listing_->appendFrom(file, listedTo, file.size(), Encoding::Utf8);
    view_->selectAll();
    const QString second = view_->selectedText();
    // The colour codes of the row are not part of its text.
    QVERIFY(second.startsWith("second 0 green"));
    view_->copy();
    QTRY_COMPARE(QApplication::clipboard()->text(), second);
    // Exactly one change, with the second text: the first copy never reached the clipboard.
    QCOMPARE(seen, QStringList{second});
}

QTEST_MAIN(TestLogView)
#include "tst_logview.moc"
