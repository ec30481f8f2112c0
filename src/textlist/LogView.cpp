#include "LogView.h"
#include "SourceMarks.h"

#include "FollowMark.h"
#include "LineLayout.h"
#include "LinePainter.h"
#include "LineText.h"
#include "ListPalette.h"
#include "LogViewMenu.h"
#include "SteadyScrollBar.h"
#include "desktop/MessageBox.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <climits>

namespace textlist {

namespace {

constexpr int kLeftMargin = 2;

QFont unkernedFont(QFont font)
{
    // Drawn runs must be exactly as wide as the sum of their characters, which layout assumes.
    font.setKerning(false);
    return font;
}

} // namespace

LogView::LogView(follow::Listing* listing, QWidget* parent) : QAbstractScrollArea(parent), listing_(listing)
{
    setFocusPolicy(Qt::StrongFocus);
    // Both bars always on; a log growing every frame repaints them only when they look different.
    useSteadyScrollBars(this);
    viewport()->setCursor(Qt::IBeamCursor);
    // Every paint fills the whole viewport itself: the area's own fill before it would be a
    // second pass over every pixel.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    dragTimer_.setInterval(50);
    connect(&dragTimer_, &QTimer::timeout, this, &LogView::dragScroll);
    frameTimer_.setSingleShot(true);
    connect(&frameTimer_, &QTimer::timeout, this, &LogView::showAppended);
    follow_ = new FollowMark(this);
    connect(follow_, &FollowMark::goToEnd, this, &LogView::scrollToEnd);
    // A move of the bar shows its line from the first row (the end: the last line's last row
    // at the bottom).
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!settingTop_)
            topSkip_ = wrap_ && value == verticalScrollBar()->maximum() ? wrappedEndSkip_ : 0;
        // Moved to or beyond either end of the part of a stretch being indexed: more of it is
        // read, or the part the bar now points at.
        if (listing_->isIndexing() && !settingTop_ && !listing_->isReplacing())
            QTimer::singleShot(0, this, &LogView::followBar);
    });
    connectListing();
    updateScrollBars();
}

// Connected before anyone else hears the listing: the view has taken in what changed when
// the tools over it hear of it.
void LogView::connectListing()
{
    connect(listing_, &follow::Listing::cleared, this, &LogView::onCleared);
    connect(listing_, &follow::Listing::appendFinished, this, &LogView::onAppendFinished);
    connect(listing_, &follow::Listing::partGrown, this, [this] {
        updateScrollBars();
        viewport()->update();
    });
    connect(listing_, &follow::Listing::aboutToReplace, this, &LogView::onAboutToReplace);
    connect(listing_, &follow::Listing::replaced, this, &LogView::onReplaced);
    connect(listing_, &follow::Listing::indexingStarted, this, [this] {
        updateScrollBars();
        scrollToEnd();
    });
    connect(listing_, &follow::Listing::indexingProgressed, this, [this] {
        if (listing_->showsProgress())
            viewport()->update();
    });
    connect(listing_, &follow::Listing::indexingFinished, this, [this] { viewport()->update(); });
    connect(listing_, &follow::Listing::listingProgressed, this, [this] {
        updateScrollBars();
        viewport()->update();
    });
    for (auto repaint : {&follow::Listing::clearDeferred, &follow::Listing::goneFound})
        connect(listing_, repaint, this, [this] { viewport()->update(); });
}

void LogView::onCleared()
{
    if (listing_->isReplacing())
        return; // onReplaced places the view
    selection_.clear();
    widestLine_ = 0;
    topSkip_ = 0;
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

void LogView::onAppendFinished()
{
    if (selection_.end().line >= rowCount())
        selection_.clear();
    showAppendedWithinFrame();
}

void LogView::showAppendedWithinFrame()
{
    const qint64 sincePaint = sinceLastPaint_.isValid() ? sinceLastPaint_.elapsed() : kFrameMs;
    if (sincePaint >= kFrameMs)
        showAppended();
    else if (!frameTimer_.isActive())
        frameTimer_.start(static_cast<int>(kFrameMs - sincePaint));
}

void LogView::showAppended()
{
    frameTimer_.stop();
    updateScrollBars();
    if (follow_->followAppended())
        scrollToEnd();
    viewport()->update();
}

void LogView::setNotice(const QString& text)
{
    if (text == notice_)
        return;
    notice_ = text;
    viewport()->update();
}

QString LogView::lineText(std::int64_t line)
{
    const QString text = shownText(listedLine(line, kDisplayBytes), escapes_);
    listing_->reportGoneBytes();
    return text;
}

QString LogView::text()
{
    QString all;
    for (std::int64_t i = 0; i < rowCount(); ++i) {
        if (i > 0)
            all += QLatin1Char('\n');
        all += shownText(listedLine(lineAtRow(i), static_cast<std::size_t>(kCopyLimitBytes)), escapes_);
    }
    listing_->reportGoneBytes();
    return all;
}

void LogView::selectAll()
{
    selection_.selectAll(rowCount());
    viewport()->update();
}

void LogView::selectRange(TextPoint from, TextPoint to)
{
    selection_.selectRange({rowOfLine(from.line), from.column}, {rowOfLine(to.line), to.column});
    viewport()->update();
}

QString LogView::selectedText()
{
    QString out;
    if (selection_.isEmpty() || rowCount() == 0)
        return out;
    const std::int64_t last = std::min(selection_.end().line, rowCount() - 1);
    for (std::int64_t line = selection_.begin().line; line <= last; ++line) {
        // Of the last line, only as much is read as its selected columns can take (a UTF-16
        // unit comes from at most 3 bytes); where hidden escapes took some of those bytes, whole.
        const TextPoint end = selection_.end();
        const std::int64_t needed = line == end.line && end.column != TextPoint::kLineEnd ? 3 * std::int64_t{end.column} + 4
                                                                                          : kCopyLimitBytes;
        lines::ListedLine listed = listedLine(lineAtRow(line), static_cast<std::size_t>(std::min(needed, kCopyLimitBytes)));
        if (listed.cut && escapes_ == terminal::Escapes::Hidden && listed.text.contains(QChar(0x1B)))
            listed = listedLine(lineAtRow(line), static_cast<std::size_t>(kCopyLimitBytes));
        const QString text = shownText(listed, escapes_);
        int from = 0;
        int to = 0;
        selection_.columnsOn(line, static_cast<int>(text.size()), from, to);
        out += text.mid(from, to - from);
        if (line < selection_.end().line && line < rowCount() - 1)
            out += QLatin1Char('\n');
    }
    listing_->reportGoneBytes();
    return out;
}

void LogView::copy()
{
    if (selection_.isEmpty() || rowCount() == 0)
        return;
    const std::int64_t bytes = selectedBytes();
    if (bytes > kCopyLimitBytes) {
        desktop::showMessageBox(this,
                                 tr("The selection is too large to copy (%1 MiB; at most %2 MiB at a time).")
                                     .arg(bytes / (1024 * 1024))
                                     .arg(kCopyLimitBytes / (1024 * 1024)),
                                 QApplication::applicationName());
        return;
    }
    QApplication::clipboard()->setText(selectedText());
}

// How many bytes of the file the selection covers: exact for 8-bit text and ASCII, an estimate
// within a small factor for other UTF-8 (columns are UTF-16 units). A line whose bytes are gone
// counts as its mark.
std::int64_t LogView::selectedBytes()
{
    const TextPoint b = selection_.begin();
    const TextPoint e = selection_.end();
    const std::int64_t last = std::min(e.line, rowCount() - 1);
    const auto lineBytes = [this](std::int64_t row) -> std::int64_t {
        if (rows_)
            return rows_->bytesOfRows(lineAtRow(row), lineAtRow(row)) - 1;
        const std::optional<lines::LineSpan> s = listing_->span(lineAtRow(row));
        return s ? s->stop - s->start : goneLineMark().size();
    };
    const auto clampColumn = [](int column, std::int64_t length) { return std::min<std::int64_t>(column, length); };
    std::int64_t bytes = 0;
    if (b.line == last) {
        const std::int64_t length = lineBytes(last);
        bytes = std::max<std::int64_t>(0, clampColumn(e.column, length) - clampColumn(b.column, length));
    } else {
        bytes = std::max<std::int64_t>(0, lineBytes(b.line) - b.column) + 1 + clampColumn(e.column, lineBytes(last));
        if (last - b.line > 1)
            bytes += bytesBetween(lineAtRow(b.line + 1), lineAtRow(last - 1));
    }
    listing_->reportGoneBytes();
    return bytes;
}

// The bytes of the shown lines from first to last, each with its line end. Unfiltered they are
// one stretch of the file; filtered, the matching lines among them are counted one by one,
// which are the lines shown or the ones left out of the stretch.
std::int64_t LogView::bytesBetween(std::int64_t first, std::int64_t last)
{
    if (rows_ && (!rowMap_ || rowMap_->show() == search::Show::All))
        return rows_->bytesOfRows(first, last);
    if (rows_) {
        // Filtered rows given: counted as the runs of rows shown, or the matches left out.
        std::int64_t bytes = 0;
        if (rowMap_->showsContext()) {
            rowMap_->forEachRun(first, last, rows_->rowCount(), [&](std::int64_t runFirst, std::int64_t runLast) {
                bytes += rows_->bytesOfRows(runFirst, runLast);
            });
            return bytes;
        }
        const search::LineSet& matches = rowMap_->matches();
        for (std::size_t i = matches.lowerBound(first); i < matches.size() && matches.at(i) <= last; ++i)
            bytes += rows_->bytesOfRows(matches.at(i), matches.at(i));
        return rowMap_->show() == search::Show::Matching ? bytes
                                                         : std::max<std::int64_t>(0, rows_->bytesOfRows(first, last) - bytes);
    }
    const std::optional<lines::LineSpan> from = listing_->span(first);
    const std::optional<lines::LineSpan> to = listing_->span(last);
    // Gone lines: the whole list bounds what they can hold.
    const std::int64_t stretch = from && to ? to->stop - from->start + 1 : listing_->lines().end() - listing_->lines().first();
    if (!rowMap_ || rowMap_->show() == search::Show::All)
        return stretch;
    if (rowMap_->showsContext()) {
        // Context groups: each run of consecutive shown lines is one stretch of the file.
        std::int64_t bytes = 0;
        rowMap_->forEachRun(first, last, listing_->lineCount(), [&](std::int64_t runFirst, std::int64_t runLast) {
            const std::optional<lines::LineSpan> a = listing_->span(runFirst);
            const std::optional<lines::LineSpan> b = listing_->span(runLast);
            if (a && b) {
                bytes += b->stop - a->start + 1;
                return;
            }
            for (std::int64_t line = runFirst; line <= runLast; ++line) {
                const std::optional<lines::LineSpan> s = listing_->span(line);
                bytes += (s ? s->stop - s->start : goneLineMark().size()) + 1;
            }
        });
        return bytes;
    }
    const search::LineSet& matches = rowMap_->matches();
    std::int64_t matched = 0;
    for (std::size_t i = matches.lowerBound(first); i < matches.size() && matches.at(i) <= last; ++i) {
        const std::optional<lines::LineSpan> s = listing_->span(matches.at(i));
        matched += (s ? s->stop - s->start : goneLineMark().size()) + 1;
    }
    return rowMap_->show() == search::Show::Matching ? matched : std::max<std::int64_t>(0, stretch - matched);
}

int LogView::lineHeight() const
{
    return std::max(1, QFontMetrics(unkernedFont(font())).lineSpacing());
}

int LogView::visibleLines() const
{
    return std::max(1, viewport()->height() / lineHeight());
}

void LogView::updateScrollBars()
{
    listing_->setScreenLines(visibleLines()); // sizes the parts of a big log read while it is indexed
    if (wrap_)
        findWrappedEnd();
    placeShownInBar();
    const std::int64_t maxTop = maxTopRow() + barBefore_ + barAfter_;
    constexpr std::int64_t kBarRange = INT_MAX / 2;
    scrollUnit_ = maxTop > kBarRange ? (maxTop + kBarRange - 1) / kBarRange : 1;
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, static_cast<int>((maxTop + scrollUnit_ - 1) / scrollUnit_));
    v->setPageStep(static_cast<int>(std::max<std::int64_t>(1, visibleLines() / scrollUnit_)));
    v->setSingleStep(1);
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, wrap_ ? 0 : std::max(0, static_cast<int>(widestLine_) - viewport()->width()));
    h->setPageStep(std::max(1, viewport()->width()));
    h->setSingleStep(20);
}

std::int64_t LogView::maxTopRow() const
{
    if (wrap_) // as found when the bars were last set, within the rows there are now
        return std::max<std::int64_t>(0, std::min(wrappedMaxTop_, rowCount() - 1));
    return std::max<std::int64_t>(0, rowCount() - visibleLines());
}

std::int64_t LogView::topRow() const
{
    const std::int64_t row = static_cast<std::int64_t>(verticalScrollBar()->value()) * scrollUnit_ - barBefore_;
    return std::clamp<std::int64_t>(row, 0, maxTopRow());
}

struct LogView::Wrapped {
    QString text;
    LineLayout layout;
    std::vector<int> starts;
    int rowEnd(int sub) const { return sub + 1 < static_cast<int>(starts.size()) ? starts[sub + 1] : layout.size(); }
};

LogView::Wrapped LogView::wrapped(std::int64_t row)
{
    const lines::ListedLine listed = listedLine(lineAtRow(row), kDisplayBytes);
    QString text = shownText(listed, escapes_);
    if (!advances_)
        advances_.emplace(QFontMetricsF(unkernedFont(font())));
    LineLayout layout(text, *advances_);
    std::vector<int> starts = wrappedRows(listed, text, layout, advances_->metrics(), wrap_ ? wrapWidth() : 0);
    return {std::move(text), std::move(layout), std::move(starts)};
}

std::vector<int> LogView::screenRowStarts(std::int64_t line)
{
    return wrapped(rowOfLine(line)).starts;
}

int LogView::screenRowsOf(std::int64_t row)
{
    return wrap_ ? static_cast<int>(wrapped(row).starts.size()) : 1;
}

qreal LogView::wrapWidth() const
{
    return std::max(1, viewport()->width() - 2 * kLeftMargin - indent_);
}

int LogView::topSkip() const
{
    if (!wrap_)
        return 0;
    return topRow() >= wrappedMaxTop_ ? std::min(topSkip_, wrappedEndSkip_) : topSkip_;
}

// The end: the top row from which the rows to the last one fill the view, and how many
// screen rows of it are above the view.
void LogView::findWrappedEnd()
{
    wrappedMaxTop_ = 0;
    wrappedEndSkip_ = 0;
    const int view = visibleLines();
    int rows = 0;
    for (std::int64_t row = rowCount() - 1; row >= 0; --row) {
        rows += screenRowsOf(row);
        if (rows >= view) {
            wrappedMaxTop_ = row;
            wrappedEndSkip_ = rows - view;
            return;
        }
    }
}

void LogView::setTop(std::int64_t row, int skip)
{
    const std::int64_t maxTop = maxTopRow();
    if (row > maxTop) {
        row = maxTop;
        skip = wrappedEndSkip_;
    } else if (row == maxTop) {
        skip = std::min(skip, wrappedEndSkip_);
    }
    if (row < 0)
        row = skip = 0;
    settingTop_ = true;
    scrollToRow(row);
    settingTop_ = false;
    topSkip_ = wrap_ ? std::max(0, skip) : 0;
    follow_->noteMoved(row == maxTop && topSkip_ >= (wrap_ ? wrappedEndSkip_ : 0));
    viewport()->update();
}

void LogView::moveByScreenRows(std::int64_t& row, int& skip, int n)
{
    const std::int64_t rows = rowCount();
    if (row < rows)
        skip = std::min(skip, screenRowsOf(row) - 1);
    while (n > 0 && row < rows) {
        const int here = screenRowsOf(row);
        if (skip + n < here) {
            skip += n;
            return;
        }
        n -= here - skip;
        ++row;
        skip = 0;
    }
    while (n < 0) {
        if (skip >= -n) {
            skip += n;
            return;
        }
        n += skip + 1;
        if (row == 0) {
            skip = 0;
            return;
        }
        --row;
        skip = screenRowsOf(row) - 1;
    }
}

int LogView::screenRowBelowTop(std::int64_t row, int sub, int limit)
{
    std::int64_t at = topRow();
    const int skip = topSkip();
    if (row < at || (row == at && sub < skip))
        return -1;
    int below = -skip;
    for (; at < row; ++at) {
        below += screenRowsOf(at);
        if (below >= limit)
            return limit;
    }
    return std::min(limit, below + sub);
}

// By lines, but within a line taller than the view by its screen rows.
void LogView::stepLines(int n)
{
    std::int64_t row = topRow();
    int skip = topSkip();
    const int view = visibleLines();
    for (; n > 0; --n) {
        if (screenRowsOf(row) - skip > view) {
            ++skip;
        } else {
            ++row;
            skip = 0;
        }
        if (row > maxTopRow() || (row == maxTopRow() && skip >= wrappedEndSkip_))
            break;
    }
    for (; n < 0; ++n) {
        if (skip > 0) {
            skip = screenRowsOf(row) > view ? skip - 1 : 0;
        } else if (row > 0) {
            const int here = screenRowsOf(--row);
            skip = std::max(0, here - view); // a tall line is entered at its end
        } else {
            break;
        }
    }
    setTop(row, skip);
}

// A page down puts the first line not wholly in view at the top; a page up puts the lines
// that fit above the top line in view. A line taller than the view is paged through.
void LogView::stepPages(int n)
{
    std::int64_t row = topRow();
    int skip = topSkip();
    const int view = visibleLines();
    const std::int64_t rows = rowCount();
    for (; n > 0 && row < rows; --n) {
        int used = screenRowsOf(row) - skip;
        if (used > view) {
            skip += view;
            continue;
        }
        for (++row, skip = 0; row < rows; ++row) {
            const int here = screenRowsOf(row);
            if (used + here > view)
                break;
            used += here;
        }
    }
    for (; n < 0; ++n) {
        if (skip > 0 && screenRowsOf(row) > view) {
            skip = std::max(0, skip - view);
            continue;
        }
        skip = 0;
        for (int used = 0; row > 0; --row) {
            const int here = screenRowsOf(row - 1);
            if (used + here > view) {
                if (used == 0) {
                    --row;
                    skip = here - view;
                }
                break;
            }
            used += here;
        }
    }
    setTop(row, skip);
}

void LogView::setWrapLines(bool on)
{
    if (on == wrap_)
        return;
    const bool atEnd = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    const std::int64_t top = topRow();
    wrap_ = on;
    topSkip_ = 0;
    widestLine_ = 0;
    horizontalScrollBar()->setValue(0);
    // Nothing to scroll sideways: the bar goes and the rows take its room.
    setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    updateScrollBars();
    if (atEnd)
        scrollToEnd();
    else
        setTop(top, 0);
    viewport()->update();
}

std::int64_t LogView::topLine() const
{
    return rowCount() == 0 ? 0 : lineAtRow(topRow());
}

void LogView::scrollToRow(std::int64_t row)
{
    // A scroll asked for after lines were appended, before their frame came, wins over that
    // frame's move to the end; the lines still come into the ranges.
    if (frameTimer_.isActive()) {
        frameTimer_.stop();
        updateScrollBars();
        viewport()->update();
    }
    QScrollBar* v = verticalScrollBar();
    v->setValue(static_cast<int>((std::max<std::int64_t>(0, row) + barBefore_) / scrollUnit_));
    if (!settingTop_)
        topSkip_ = wrap_ && v->value() == v->maximum() ? wrappedEndSkip_ : 0;
}

void LogView::scrollToLine(std::int64_t line)
{
    scrollToRow(line < 0 ? line : rowOfLine(line));
}

TextSelection LogView::selection() const
{
    TextSelection out;
    if (!selection_.isEmpty() && rowCount() > 0) {
        const auto toLine = [this](TextPoint p) {
            return TextPoint{lineAtRow(std::min(p.line, rowCount() - 1)), p.column};
        };
        out.selectRange(toLine(selection_.begin()), toLine(selection_.end()));
    }
    return out;
}

void LogView::setEscapes(terminal::Escapes escapes)
{
    if (escapes == escapes_)
        return;
    escapes_ = escapes;
    // The columns of the selection were those of the other text.
    selection_.clear();
    topSkip_ = 0;
    widestLine_ = 0;
    updateScrollBars();
    viewport()->update();
    emit shownTextChanged();
}

void LogView::setRowMap(const search::RowMap* rows)
{
    rowMap_ = rows;
    rowsChanged(false);
}

void LogView::rowsChanged(bool followEnd)
{
    if (selection_.end().line >= rowCount())
        selection_.clear();
    if (followEnd) {
        // As for appended lines: brought into view at most once a frame.
        showAppendedWithinFrame();
        return;
    }
    updateScrollBars();
    viewport()->update();
}

std::int64_t LogView::rowCount() const
{
    return rowMap_ ? rowMap_->rowCount(lineCount()) : lineCount();
}

std::int64_t LogView::lineAtRow(std::int64_t row) const
{
    if (!rowMap_)
        return row;
    // A row past the end (the filter is deciding the open last line again) reads the last one.
    const std::int64_t rows = rowCount();
    return rows == 0 ? 0 : rowMap_->lineAt(std::clamp<std::int64_t>(row, 0, rows - 1));
}

std::int64_t LogView::rowOfLine(std::int64_t line) const
{
    if (!rowMap_)
        return line;
    const std::int64_t row = rowMap_->rowOf(line, lineCount());
    return row >= 0 ? row : std::max<std::int64_t>(0, rowMap_->nearestRow(line, lineCount()));
}

void LogView::scrollToEnd()
{
    settingTop_ = true;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    settingTop_ = false;
    topSkip_ = wrap_ ? wrappedEndSkip_ : 0;
    if (wrap_)
        viewport()->update();
}

void LogView::paintEvent(QPaintEvent*)
{
    sinceLastPaint_.start();
    QPainter painter(viewport());
    PaintFrame frame;
    frame.area = viewport()->rect();
    frame.topLine = topRow();
    frame.lineHeight = lineHeight();
    frame.xOffset = wrap_ ? 0 : horizontalScrollBar()->value();
    frame.font = unkernedFont(font());
    frame.palette = palette();
    frame.wrapWidth = wrap_ ? wrapWidth() : 0;
    frame.topSkip = topSkip();
    std::int64_t lastRow = -1;
    frame.tops = &paintedTops_;
    frame.lastRow = &lastRow;
    if (listing_->clearPending()) {
        paintedTops_.clear();
        painter.fillRect(frame.area, frame.palette.color(QPalette::Base));
    } else {
        frame.indent = indent_;
        const auto textOf = [this](std::int64_t line, std::size_t maxBytes) { return listedLine(line, maxBytes); };
        const qreal widest =
            paintLines(painter, frame, textOf, lineCount(), selection_, kDisplayBytes, escapes_, marks_, colours_, rowMap_);
        if (rows_)
            paintSourceMarks(painter, frame, paintedTops_, lastRow, *rows_, [this](std::int64_t row) { return lineAtRow(row); },
                             [this](std::int64_t row) { return screenRowsOf(row); });
        if (widest > widestLine_ && !wrap_) {
            widestLine_ = widest;
            updateScrollBars();
        }
        listing_->reportGoneBytes();
        emit painted(frame.topLine, lastRow);
        const QRect area = viewport()->rect();
        int noticeY = area.top() + lineHeight() * 2;
        if (listing_->bytesGone()) {
            paintNotice(painter, listing_->goneNotice(), {area.center().x(), noticeY});
            noticeY += lineHeight() * 2;
        }
        if (!notice_.isEmpty())
            paintNotice(painter, notice_, {area.center().x(), noticeY});
    }
    if (listing_->showsProgress())
        listing_->isIndexing() ? paintIndexing(painter) : paintProgress(painter);
}

void LogView::paintProgress(QPainter& painter)
{
    const follow::Listing::Progress& progress = listing_->progress();
    const double total = std::max<std::int64_t>(1, progress.to - progress.from);
    const double done = static_cast<double>(progress.at - progress.from);
    if (progress.to >= platform::kSizeNotKnown) { // a compressed log: its size is known at its end
        paintNotice(painter, tr("Listing... %1 MB").arg(done / 1e6, 0, 'f', 0), viewport()->rect().center());
        return;
    }
    const QString text = tr("Listing... %1% (%2 of %3 MB)")
                             .arg(static_cast<int>(100 * done / total))
                             .arg(done / 1e6, 0, 'f', 0)
                             .arg(total / 1e6, 0, 'f', 0);
    paintNotice(painter, text, viewport()->rect().center());
}

// A boxed line of text over the list, centred at centre.
void LogView::paintNotice(QPainter& painter, const QString& text, QPoint centre)
{
    const QFontMetrics metrics(font());
    QRect box(0, 0, metrics.horizontalAdvance(text) + 24, metrics.height() + 12);
    box.moveCenter(centre);
    painter.setFont(font());
    const ListInks inks = ListInks::of(palette());
    painter.fillRect(box, inks.noticeBack);
    painter.setPen(inks.noticeText);
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.drawText(box, Qt::AlignCenter, text);
}


void LogView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const bool atEnd = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    updateScrollBars();
    if (atEnd)
        scrollToEnd();
    else if (wrap_) // the rows of the lines changed with the width
        setTop(topRow(), topSkip_);
}

void LogView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::StyleChange)
        relayoutScrollBarsAsStyleNeeds(this);
    if (event->type() == QEvent::FontChange) {
        widestLine_ = 0;
        advances_.reset();
        updateScrollBars();
        viewport()->update();
    }
}

TextPoint LogView::pointAt(QPoint pos)
{
    TextPoint at;
    if (rowCount() == 0)
        return at;
    if (wrap_) {
        std::int64_t row = topRow();
        int sub = topSkip();
        moveByScreenRows(row, sub, pos.y() < 0 ? -1 : pos.y() / lineHeight());
        if (row >= rowCount()) { // below the last line: its last row
            row = rowCount() - 1;
            sub = INT_MAX;
        }
        const Wrapped line = wrapped(row);
        sub = std::min(sub, static_cast<int>(line.starts.size()) - 1);
        const int start = line.starts[sub];
        at.line = row;
        at.column = std::clamp(line.layout.columnAt(pos.x() - kLeftMargin - indent_ + line.layout.x(start)), start, line.rowEnd(sub));
        return at;
    }
    const std::int64_t row = pos.y() < 0 ? -1 : pos.y() / lineHeight();
    at.line = std::clamp<std::int64_t>(topRow() + row, 0, rowCount() - 1);
    const QString text = lineText(lineAtRow(at.line));
    const LineLayout layout(text, QFontMetricsF(unkernedFont(font())));
    at.column = layout.columnAt(pos.x() + horizontalScrollBar()->value() - kLeftMargin - indent_);
    return at;
}

TextPoint LogView::placeAt(QPoint viewportPos)
{
    const TextPoint at = pointAt(viewportPos);
    return {rowCount() == 0 ? 0 : lineAtRow(at.line), at.column};
}

void LogView::keyPressEvent(QKeyEvent* event)
{
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (indexingKey(event)) {
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (wrap_ && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        stepLines(event->key() == Qt::Key_Up ? -1 : 1);
    } else if (wrap_ && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)) {
        stepPages(event->key() == Qt::Key_PageUp ? -1 : 1);
    } else if (event->key() == Qt::Key_Up) {
        v->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (event->key() == Qt::Key_Down) {
        v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else if (event->key() == Qt::Key_PageUp) {
        v->triggerAction(QAbstractSlider::SliderPageStepSub);
    } else if (event->key() == Qt::Key_PageDown) {
        v->triggerAction(QAbstractSlider::SliderPageStepAdd);
    } else if (event->key() == Qt::Key_Home) {
        if (ctrl)
            setTop(0, 0);
        else
            h->setValue(0);
    } else if (event->key() == Qt::Key_End) {
        if (ctrl)
            scrollToEnd();
        else
            h->setValue(h->maximum());
    } else if (event->key() == Qt::Key_Left) {
        h->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (event->key() == Qt::Key_Right) {
        h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else {
        event->ignore(); // read-only: nothing is typed into the list
        return;
    }
    event->accept();
}

void LogView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const TextPoint at = pointAt(event->position().toPoint());
    if (event->modifiers() & Qt::ShiftModifier)
        selection_.extendTo(at);
    else
        selection_.start(at);
    dragging_ = true;
    viewport()->update();
}

void LogView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_)
        return;
    lastDragPos_ = event->position().toPoint();
    selection_.extendTo(pointAt(lastDragPos_));
    const bool outside = lastDragPos_.y() < 0 || lastDragPos_.y() >= viewport()->height();
    if (outside && !dragTimer_.isActive())
        dragTimer_.start();
    else if (!outside)
        dragTimer_.stop();
    viewport()->update();
}

void LogView::dragScroll()
{
    if (wrap_)
        stepLines(lastDragPos_.y() < 0 ? -1 : 1);
    else
        verticalScrollBar()->triggerAction(lastDragPos_.y() < 0 ? QAbstractSlider::SliderSingleStepSub
                                                                : QAbstractSlider::SliderSingleStepAdd);
    selection_.extendTo(pointAt(lastDragPos_));
    viewport()->update();
}

void LogView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        dragging_ = false;
        dragTimer_.stop();
        offerSelection();
    }
}

void LogView::offerSelection()
{
    // The X11 primary selection, for pasting with the middle button; silently skipped when
    // the selection is larger than a copy may be.
    QClipboard* clipboard = QApplication::clipboard();
    if (!clipboard->supportsSelection() || selection_.isEmpty() || rowCount() == 0)
        return;
    if (selectedBytes() <= kCopyLimitBytes)
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || rowCount() == 0)
        return;
    const TextPoint at = pointAt(event->position().toPoint());
    const QString text = lineText(lineAtRow(at.line));
    const auto isWord = [&](int i) { return i >= 0 && i < text.size() && (text[i].isLetterOrNumber() || text[i] == '_'); };
    int from = at.column;
    int to = at.column;
    while (isWord(from - 1))
        --from;
    while (isWord(to))
        ++to;
    if (from == to && to < text.size())
        ++to;
    selection_.selectRange({at.line, from}, {at.line, to});
    offerSelection();
    viewport()->update();
}

void LogView::wheelEvent(QWheelEvent* event)
{
    if (listing_->isIndexing() && event->angleDelta().y() > 0 && topRow() == 0 && topSkip_ == 0)
        listing_->showMoreBefore();
    else if (listing_->isIndexing() && event->angleDelta().y() < 0 && showsEnd())
        listing_->showMoreAfter();
    if (!wrap_ || event->angleDelta().y() == 0) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // Whole notches (a fine wheel's eighths add up to them), each the desktop's lines.
    wheelRest_ += event->angleDelta().y();
    const int notches = wheelRest_ / QWheelEvent::DefaultDeltasPerStep;
    wheelRest_ -= notches * QWheelEvent::DefaultDeltasPerStep;
    if (notches != 0)
        stepLines(-notches * QApplication::wheelScrollLines());
    event->accept();
}

void LogView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createLogViewMenu(this);
    menu->exec(event->globalPos());
    delete menu;
}

void LogView::setBottomMargin(int height)
{
    const bool atEnd = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    bottomMargin_ = height;
    setViewportMargins(leftMargin_, 0, rightMargin_, height);
    updateScrollBars();
    if (atEnd)
        scrollToEnd();
}

void LogView::setLeftMargin(int width)
{
    leftMargin_ = width;
    setViewportMargins(leftMargin_, 0, rightMargin_, bottomMargin_);
    updateScrollBars();
}

void LogView::setRightMargin(int width)
{
    rightMargin_ = width;
    setViewportMargins(leftMargin_, 0, rightMargin_, bottomMargin_);
    updateScrollBars();
}

void LogView::revealRange(TextPoint from, TextPoint to)
{
    if (rowCount() == 0)
        return;
    const std::int64_t row = rowOfLine(from.line);
    if (lineAtRow(row) != from.line) { // not shown: the whole of the nearest shown line
        from = {row, 0};
        to = {row, TextPoint::kLineEnd};
    } else {
        from.line = row;
        to.line = rowOfLine(to.line);
    }
    selection_.selectRange(from, to);
    if (wrap_) {
        // The row of the match's start in view; else that row at the middle, the line shown
        // from its first row if the match is still in view so.
        const Wrapped line = wrapped(from.line);
        const int sub = wrappedRowOf(line.starts, std::min(from.column, line.layout.size()));
        const int view = visibleLines();
        const int below = screenRowBelowTop(from.line, sub, view);
        if (below < 0 || below >= view) {
            std::int64_t top = from.line;
            int skip = sub;
            moveByScreenRows(top, skip, -(view / 2));
            if (view / 2 + skip < view && screenRowsOf(top) <= view)
                skip = 0;
            setTop(top, skip);
        }
        viewport()->update();
        return;
    }
    const std::int64_t rows = visibleLines();
    if (from.line < topRow() || from.line >= topRow() + rows)
        scrollToRow(from.line - rows / 2);
    // The line may be wider than any painted so far: the horizontal range must reach it.
    const LineLayout layout(lineText(lineAtRow(from.line)), QFontMetricsF(unkernedFont(font())));
    widestLine_ = std::max(widestLine_, layout.width() + 2 * kLeftMargin + indent_);
    updateScrollBars();
    QScrollBar* h = horizontalScrollBar();
    const int left = static_cast<int>(layout.x(from.column)) + kLeftMargin + indent_;
    const int right = static_cast<int>(layout.x(to.column)) + kLeftMargin + indent_;
    const int width = viewport()->width();
    if (left < h->value() || right - left > width)
        h->setValue(std::max(0, left - width / 4));
    else if (right > h->value() + width)
        h->setValue(right - width + width / 4);
    viewport()->update();
}

void LogView::setRows(lines::ListedRows* rows)
{
    rows_ = rows;
    indent_ = rows ? kSourceMarkRoom : 0;
    selection_.clear();
    widestLine_ = 0;
    updateScrollBars();
    viewport()->update();
}

bool LogView::showsEnd() const
{
    return verticalScrollBar()->value() == verticalScrollBar()->maximum();
}

void LogView::moveSelection(const std::function<std::int64_t(std::int64_t row)>& rowAfter)
{
    if (selection_.isEmpty())
        return;
    const TextPoint begin = selection_.begin();
    const TextPoint end = selection_.end();
    selection_.selectRange({rowAfter(begin.line), begin.column}, {rowAfter(end.line), end.column});
}

void LogView::clearSelection()
{
    selection_.clear();
    viewport()->update();
}

void LogView::rowsReplaced(std::int64_t top, bool atEnd)
{
    if (selection_.end().line >= rowCount())
        selection_.clear();
    if (atEnd) {
        showAppendedWithinFrame();
        return;
    }
    updateScrollBars();
    scrollToRow(top);
    viewport()->update();
}

QString LogView::sourceTipAt(QPoint viewportPos)
{
    if (!rows_ || viewportPos.x() < 0 || viewportPos.x() >= indent_ || rowCount() == 0)
        return {};
    const TextPoint at = pointAt(viewportPos);
    if (at.line < topRow() || viewportPos.y() >= viewport()->height())
        return {};
    return rows_->sourceName(rows_->sourceOf(lineAtRow(at.line)));
}

bool LogView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && rows_) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString name = sourceTipAt(help->pos());
        if (name.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), name, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace textlist
