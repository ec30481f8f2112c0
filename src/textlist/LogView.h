#pragma once
#include "LineColours.h"
#include "LineLayout.h"
#include "LineMarks.h"
#include "LinePainter.h"
#include "TextSelection.h"
#include "lines/ListedRows.h"
#include "search/FilteredRows.h"
#include "search/LatestJob.h"
#include "search/RowMap.h"
#include "terminal/Escapes.h"

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QPainter;

namespace textlist {

class FollowMark;

// The read-only list on screen: a view over the rows it is given (a log's listing, merged rows)
// that paints only the visible ones, reading them from the file as it paints. Selection with mouse and keys, copy, select all,
// scrolling by wheel, bars and keys; long lines wrapped at the list's width when asked. Lines
// longer than kDisplayBytes are cut on screen (copy still takes them whole).
class LogView : public QAbstractScrollArea, private lines::RowsListener {
    Q_OBJECT
public:
    static constexpr std::size_t kDisplayBytes = 16 * 1024;
    static constexpr std::int64_t kCopyLimitBytes = 64 * 1024 * 1024;

    // Shows rows, which outlive the view (or are never shown by it after they go).
    explicit LogView(lines::ListedRows* rows, QWidget* parent = nullptr);
    ~LogView() override;

    // The lines of the list: the rows it was given (a filter shows some of them, see below).
    std::int64_t lineCount() const { return base_->rowCount(); }
    // The text of one line as shown (the gone-line mark for a line whose bytes are no longer in
    // the file), and the whole listed text with LF between lines.
    QString lineText(std::int64_t line);
    QString text();
    // A notice about what is listed, given by its owner ("Standard input ended"), shown in the
    // list area as the listing's own are until it is set empty.
    void setNotice(const QString& text);
    const QString& notice() const { return notice_; }

    // The selection in lines of the list (see rows below for what is on screen).
    TextSelection selection() const;
    void selectAll();
    void selectRange(TextPoint from, TextPoint to);
    QString selectedText();
    // Puts the selection on the clipboard; a selection over kCopyLimitBytes is refused with a
    // message instead. A selection of more than copyOnWorkerBytes is read on a worker, and the
    // clipboard set once it is (a cue shows while it takes over half a second); another copy,
    // or the rows cleared or replaced meanwhile, drop it.
    void copy();
    static constexpr std::int64_t kCopyOnWorkerBytes = 1024 * 1024;
    void setCopyOnWorkerBytes(std::int64_t bytes) { copyOnWorkerBytes_ = bytes; }
    bool isCopying() const { return copyJob_ && copyJob_->isRunning(); }

    // The list line shown in the top row.
    std::int64_t topLine() const;
    void scrollToLine(std::int64_t line);
    void scrollToEnd();
    // Whether new lines bring the end into view, and the mark shown when they do not.
    FollowMark& endFollow() { return *follow_; }

    // For find: marks drawn under the text of the visible lines (none when null), actions added
    // to the context menu, room kept free below the lines (for the find bar), and selecting and
    // showing one stretch of a line.
    void setLineMarks(const LineMarks* marks)
    {
        marks_ = marks;
        viewport()->update();
    }
    const LineMarks* lineMarks() const { return marks_; }
    // For highlight rules: the colours of whole lines (none when null).
    void setLineColours(const LineColours* colours)
    {
        colours_ = colours;
        viewport()->update();
    }
    // Terminal colours: escape sequences hidden and their colours drawn (the default), or the
    // escapes shown as symbols. What is shown is what copy, find and filter take.
    terminal::Escapes escapes() const { return escapes_; }
    void setEscapes(terminal::Escapes escapes);
    // Wrapping: each line takes as many screen rows as the list's width needs, and there is no
    // horizontal scrolling. The scroll bar still counts lines (rows of a filter), and the wheel
    // and keys step by them, but within a line taller than the view they step by its screen
    // rows. Keeping the end in view puts the last line's last row at the bottom.
    void setWrapLines(bool on);
    bool wrapsLines() const { return wrap_; }
    // Where the screen rows of a list line start, as columns of its shown text ({0} unwrapped).
    std::vector<int> screenRowStarts(std::int64_t line);
    // The line and column under a point of the viewport (the nearest when outside the lines).
    TextPoint placeAt(QPoint viewportPos);
    // Where the lines whose first row is on screen had it at the last paint (y in the viewport).
    const std::vector<LineTop>& paintedTops() const { return paintedTops_; }
    void setMenuExtras(QList<QAction*> actions) { menuExtras_ = std::move(actions); }
    const QList<QAction*>& menuExtras() const { return menuExtras_; }
    void setBottomMargin(int height);
    void revealRange(TextPoint from, TextPoint to);

    // For line numbers: the number in the file of a listed line (1 for the file's first line;
    // after Clear the numbering goes on from where it was), room kept free left of the lines
    // (for the gutter), and the height of a line on screen.
    std::int64_t fileLineNumber(std::int64_t line) const { return base_->lineNumber(line); }
    std::int64_t largestLineNumber() const { return base_->largestLineNumber(); }
    void setLeftMargin(int width);
    // Room kept free right of the lines, beside the vertical scroll bar (for the overview strip).
    void setRightMargin(int width);
    int rowHeight() const { return lineHeight(); }

    // For a filter: which lines are shown, as rows (all lines when null or showing all). The
    // selection, copy, select all and the scroll bar act on rows; the other calls here take and
    // give lines of the list, a line not shown standing for the shown one nearest after it.
    void setRowMap(const search::RowMap* rows);
    const search::RowMap* rowMap() const { return shown_.map(); }
    // The rows changed (a filter found more lines, or was switched): the view keeps its top row,
    // or follows the end when followEnd says the lines came from a listing.
    void rowsChanged(bool followEnd);
    std::int64_t rowCount() const { return shown_.rowCount(); }
    std::int64_t lineAtRow(std::int64_t row) const { return shown_.lineAt(row); }
    // The shown row nearest at or after a line.
    std::int64_t rowOfLine(std::int64_t line) const { return shown_.rowOfLine(line); }
    // Lines are left out between this row and the one above it (context groups only).
    bool gapBeforeRow(std::int64_t row) const { return shown_.gapBefore(row); }
    std::int64_t topRow() const;
    void scrollToRow(std::int64_t row);

    // Other rows to show (a merged view's instead of its tab's own listing), which outlive the
    // view or are replaced first. Rows from several sources get each a narrow mark in its
    // source's colour at its left, naming the source when the pointer rests on it.
    void setRows(lines::ListedRows* rows);
    lines::ListedRows* rows() const { return base_; }
    // The given rows changed (rows came or went): the view follows the end when atEnd says it
    // showed the end before, else shows row top at the top.
    void rowsReplaced(std::int64_t top, bool atEnd);
    // The end of the list is in view (the bar at its end).
    bool showsEnd() const;
    // The selection follows its rows to where rowAfter puts them; clearSelection drops it.
    void moveSelection(const std::function<std::int64_t(std::int64_t row)>& rowAfter);
    void clearSelection();
    // The name of the source whose mark is under a point of the viewport; empty elsewhere.
    QString sourceTipAt(QPoint viewportPos);
    // A line as listed.
    lines::ListedLine listedLine(std::int64_t line, std::size_t maxBytes) { return base_->rowText(line, maxBytes); }
    // How many columns of a line's shown text lead it before the line's own text (the log's
    // name in a merged view): find matches only what follows them.
    int leadOfLine(std::int64_t line) const { return line < base_->rowCount() ? base_->leadOf(line) : 0; }

signals:
    // The shown text of the lines changed (escapes hidden or shown): results over it are stale.
    void shownTextChanged();
    // A paint has put lines [firstLine, lastLine] on screen (lastLine < firstLine: none).
    void painted(std::int64_t firstLine, std::int64_t lastLine);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // Room between the list's left edge and its text.
    static constexpr int kLeftMargin = 2;
    // The list's font, without kerning (see LineLayout).
    QFont unkernedFont() const;
    // One row of the list laid out as it is drawn, with where its screen rows start.
    struct Wrapped {
        QString text;
        LineLayout layout;
        std::vector<int> starts;
        int rowEnd(int sub) const { return sub + 1 < static_cast<int>(starts.size()) ? starts[sub + 1] : layout.size(); }
    };
    Wrapped wrapped(std::int64_t row);
    int screenRowsOf(std::int64_t row);
    qreal wrapWidth() const;
    std::int64_t maxTopRow() const;
    int topSkip() const;
    // Puts a row at the top with skip of its screen rows above the view, kept within the list.
    void setTop(std::int64_t row, int skip);
    // Where (row, skip) moves by n screen rows (up when negative), not past the first row.
    void moveByScreenRows(std::int64_t& row, int& skip, int n);
    // How many screen rows below the top (row, its screen row sub) is; limit when that many or
    // more, -1 above the top.
    int screenRowBelowTop(std::int64_t row, int sub, int limit);
    void stepLines(int n);
    void stepPages(int n);
    void findWrappedEnd();
    int lineHeight() const;
    int visibleLines() const;
    void updateScrollBars();
    TextPoint pointAt(QPoint viewportPos);
    void dragScroll();
    void paintProgress(QPainter& painter);
    void paintNotice(QPainter& painter, const QString& text, QPoint centre);
    void showAppended();
    // showAppended() now, or when the frame timer ends if a paint was less than a frame ago.
    void showAppendedWithinFrame();
    void offerSelection();
    std::int64_t selectedBytes();
    // Puts the selection (of the given bytes) on the clipboard or the primary selection.
    void putSelection(QClipboard::Mode mode, std::int64_t bytes);
    void cancelCopy();
    void paintCopying(QPainter& painter);

    // What rows that change by themselves tell (a listing; the part of a stretch being indexed
    // in LogViewIndexing.cpp).
    void rowsCleared() override;
    void rowsAppended() override;
    void rowsGrown() override;
    void rowsRepaint() override;
    void partStarted() override;
    void partAboutToReplace() override;
    void partReplaced(Sight sight, std::int64_t shift) override;
    // The part of a log's listing the view shows, if its rows are one (null otherwise).
    lines::ListingPart* listingPart() const { return base_->listingPart(); }
    // While a part of a stretch being indexed is shown, the vertical bar stands for the whole
    // stretch by its bytes: the rows before and after the part are counted at the part's mean
    // line length. A move of the bar beyond the part shows the part of the log there.
    void placeShownInBar();
    void followBar();
    // Keys and wheel that move past the shown part of a stretch being indexed.
    bool indexingKey(QKeyEvent* event);
    void paintIndexing(QPainter& painter);

    lines::ListedRows* base_;    // the rows given
    search::FilteredRows shown_; // of them, those a filter shows (all without one)
    TextSelection selection_;
    std::int64_t scrollUnit_ = 1; // lines per scroll-bar step, above 1 only past int range
    qreal widestLine_ = 0;        // widest line painted so far: sizes the horizontal range
    QString notice_;
    // Lines arriving faster than a screen shows them are brought into view at most once a
    // frame: appends within a frame of the last paint wait for the frame timer.
    static constexpr int kFrameMs = 16;
    QElapsedTimer sinceLastPaint_;
    QTimer frameTimer_;
    bool dragging_ = false;
    QPoint lastDragPos_;
    QTimer dragTimer_;
    std::unique_ptr<search::LatestJob<int, QString>> copyJob_;
    std::int64_t copyOnWorkerBytes_ = kCopyOnWorkerBytes;
    QTimer copyCue_; // shows the copy's cue once it has taken half a second
    bool copyCueShown_ = false;
    int copyPercent_ = 0;

    // While another part of a stretch being indexed replaces the one shown: what was in sight.
    struct Sighted {
        bool atEnd = false;
        std::int64_t top = 0;
        int skip = 0;
        TextSelection selection;
    } sighted_;
    std::int64_t barBefore_ = 0; // rows the bar counts before and after the part shown
    std::int64_t barAfter_ = 0;

    terminal::Escapes escapes_ = terminal::Escapes::Hidden;
    const LineMarks* marks_ = nullptr;
    const LineColours* colours_ = nullptr;
    int indent_ = 0; // room left of the text for the source marks
    QList<QAction*> menuExtras_;
    FollowMark* follow_;
    int leftMargin_ = 0;
    bool wrap_ = false;
    bool settingTop_ = false;
    int topSkip_ = 0;             // screen rows of the top line above the view (wrapping)
    std::int64_t wrappedMaxTop_ = 0; // the top row that shows the end, and its rows above the view
    int wrappedEndSkip_ = 0;
    int wheelRest_ = 0;           // wheel angle not yet stepped (wrapping)
    std::vector<LineTop> paintedTops_;
    std::optional<CharAdvances> advances_; // of the list's font, for laying out wrapped rows
    int bottomMargin_ = 0;
    int rightMargin_ = 0;
};

} // namespace textlist
