// Keys, mouse and wheel: selecting, scrolling, and the place under a point.
#include "LogView.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <climits>

namespace textlist {

// The line of the result is a row of what is shown, not a line of the list, as the selection works
// in rows; callers that need the list line pass it through lineAtRow. An empty list gives the
// default point.
TextPoint LogView::pointAt(QPoint pos)
{
    TextPoint at;
    if (rowCount() == 0)
        return at;
    if (wrap_) {
        std::int64_t row = topRow();
        int sub = topSkip();
        // Division rounds towards zero, so with rows 16 high a y of -5 would land in row 0; points
        // above the viewport are therefore made -1 outright, which lets an upward drag reach the
        // row above the top.
        moveByScreenRows(row, sub, pos.y() < 0 ? -1 : pos.y() / lineHeight());
        if (row >= rowCount()) { // below the last line: its last row
            row = rowCount() - 1;
            // Brought down below to the last screen row the line really has.
            sub = INT_MAX;
        }
        const Wrapped line = wrapped(row);
        sub = std::min(sub, static_cast<int>(line.starts.size()) - 1);
        const int start = line.starts[sub];
        at.line = row;
        // The layout measures the line as one unbroken stretch, so the x where this screen row
        // starts is added to the pointer's. The clamp keeps a point left or right of the text from
        // falling into a neighbouring screen row.
        at.column = std::clamp(line.layout.columnAt(pos.x() - kLeftMargin - indent_ + line.layout.x(start)), start, line.rowEnd(sub));
        return at;
    }
    const std::int64_t row = pos.y() < 0 ? -1 : pos.y() / lineHeight();
    at.line = std::clamp<std::int64_t>(topRow() + row, 0, rowCount() - 1);
    const QString text = lineText(lineAtRow(at.line));
    const LineLayout layout(text, QFontMetricsF(unkernedFont()));
    // The reverse of painting: what is scrolled off at the left is added back, the margin and the
    // room for source marks are taken off.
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
    // Asked first, because Ctrl+Home and Ctrl+End may have to bring in another part of the log.
    // For the other keys it may ask for more lines but returns false, and the key goes on to move
    // the view below.
    if (indexingKey(event)) {
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        // The wrapped cases must come before the plain ones: the scroll bar counts whole lines and
        // could not step inside a line taller than the view.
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
    // Kept for dragScroll, which has no mouse event to take a position from.
    lastDragPos_ = event->position().toPoint();
    selection_.extendTo(pointAt(lastDragPos_));
    const bool outside = lastDragPos_.y() < 0 || lastDragPos_.y() >= viewport()->height();
    // Started only when idle: starting a running QTimer begins its interval again, so a pointer
    // kept moving outside would hold off the scrolling.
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
    // The pointer has not moved but another row now lies under it, so the selection is extended
    // once more.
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

void LogView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || rowCount() == 0)
        return;
    const TextPoint at = pointAt(event->position().toPoint());
    const QString text = lineText(lineAtRow(at.line));
    // The bounds check ends both loops below at the ends of the text. In "foo_1 = 2" a double
    // click at column 2 walks from down to 0 and to up to 5, selecting "foo_1".
    const auto isWord = [&](int i) { return i >= 0 && i < text.size() && (text[i].isLetterOrNumber() || text[i] == '_'); };
    int from = at.column;
    int to = at.column;
    while (isWord(from - 1))
        --from;
    while (isWord(to))
        ++to;
    // No word character on either side: the one character after the point is taken, and at the end
    // of the line the range stays empty.
    if (from == to && to < text.size())
        ++to;
    selection_.selectRange({at.line, from}, {at.line, to});
    offerSelection();
    viewport()->update();
}

void LogView::wheelEvent(QWheelEvent* event)
{
    lines::ListingPart* part = listingPart();
    // Wheeling past either end of the part shown asks for more of the log, and the event still
    // scrolls as usual afterwards.
    if (part && part->isIndexing() && event->angleDelta().y() > 0 && topRow() == 0 && topSkip_ == 0)
        part->showMoreBefore();
    else if (part && part->isIndexing() && event->angleDelta().y() < 0 && showsEnd())
        part->showMoreAfter();
    if (!wrap_ || event->angleDelta().y() == 0) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // Whole notches (a fine wheel's eighths add up to them), each the desktop's lines.
    wheelRest_ += event->angleDelta().y();
    // With 120 to a notch, three turns of 50 give 0, 0 and then 1 notch with 30 left over.
    // Division towards zero makes it work alike downwards: -150 is -1 notch, rest -30.
    const int notches = wheelRest_ / QWheelEvent::DefaultDeltasPerStep;
    wheelRest_ -= notches * QWheelEvent::DefaultDeltasPerStep;
    if (notches != 0)
        stepLines(-notches * QApplication::wheelScrollLines());
    event->accept();
}

} // namespace textlist
