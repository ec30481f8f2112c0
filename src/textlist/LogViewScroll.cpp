// Where the list is: the scroll bars over its rows, the screen rows of wrapped lines, stepping by
// lines and pages, and bringing a line or a stretch of one into view.
#include "LogView.h"

#include "FollowMark.h"
#include "LineText.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <algorithm>
#include <climits>

namespace textlist {

void LogView::updateScrollBars()
{
    if (lines::ListingPart* part = listingPart())
        part->setScreenLines(visibleLines()); // sizes the parts of a big log read while it is indexed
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

LogView::Wrapped LogView::wrapped(std::int64_t row)
{
    const lines::ListedLine listed = listedLine(lineAtRow(row), kDisplayBytes);
    QString text = shownText(listed, escapes_);
    if (!advances_)
        advances_.emplace(QFontMetricsF(unkernedFont()));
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

void LogView::scrollToEnd()
{
    settingTop_ = true;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    settingTop_ = false;
    topSkip_ = wrap_ ? wrappedEndSkip_ : 0;
    if (wrap_)
        viewport()->update();
}

bool LogView::showsEnd() const
{
    return verticalScrollBar()->value() == verticalScrollBar()->maximum();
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
    const LineLayout layout(lineText(lineAtRow(from.line)), QFontMetricsF(unkernedFont()));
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

} // namespace textlist
