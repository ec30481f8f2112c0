#include "LogView.h"

#include "FollowMark.h"
#include "LogViewMenu.h"
#include "SourceMarks.h"
#include "SteadyScrollBar.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

namespace textlist {

QFont LogView::unkernedFont() const
{
    // Drawn runs must be exactly as wide as the sum of their characters, which layout assumes.
    QFont unkerned = font();
    unkerned.setKerning(false);
    return unkerned;
}

LogView::LogView(lines::ListedRows* rows, QWidget* parent) : QAbstractScrollArea(parent), base_(rows)
{
    shown_.setBase(base_);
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
    copyJob_ = std::make_unique<search::LatestJob<int, QString>>(this);
    copyCue_.setSingleShot(true);
    copyCue_.setInterval(500);
    connect(&copyCue_, &QTimer::timeout, this, [this] {
        copyCueShown_ = true;
        viewport()->update();
    });
    follow_ = new FollowMark(this);
    connect(follow_, &FollowMark::goToEnd, this, &LogView::scrollToEnd);
    // A move of the bar shows its line from the first row (the end: the last line's last row
    // at the bottom).
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!settingTop_)
            topSkip_ = wrap_ && value == verticalScrollBar()->maximum() ? wrappedEndSkip_ : 0;
        // Moved to or beyond either end of the part of a stretch being indexed: more of it is
        // read, or the part the bar now points at.
        const lines::ListingPart* part = listingPart();
        if (part && part->isIndexing() && !settingTop_ && !part->isReplacing())
            QTimer::singleShot(0, this, &LogView::followBar);
    });
    base_->setListener(this);
    indent_ = base_->hasSources() ? kSourceMarkRoom : 0;
    updateScrollBars();
}

LogView::~LogView()
{
    base_->setListener(nullptr);
}

void LogView::rowsCleared()
{
    if (const lines::ListingPart* part = listingPart(); part && part->isReplacing())
        return; // partReplaced places the view
    cancelCopy(); // of rows that are gone
    selection_.clear();
    widestLine_ = 0;
    topSkip_ = 0;
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

void LogView::rowsGrown()
{
    updateScrollBars();
    viewport()->update();
}

void LogView::rowsRepaint()
{
    viewport()->update();
}

void LogView::partStarted()
{
    updateScrollBars();
    scrollToEnd();
}

void LogView::rowsAppended()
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

int LogView::lineHeight() const
{
    return std::max(1, QFontMetrics(unkernedFont()).lineSpacing());
}

int LogView::visibleLines() const
{
    return std::max(1, viewport()->height() / lineHeight());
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
    shown_.setMap(rows);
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

void LogView::setRows(lines::ListedRows* rows)
{
    cancelCopy();
    base_->setListener(nullptr);
    base_ = rows;
    shown_.setBase(rows);
    base_->setListener(this);
    indent_ = rows->hasSources() ? kSourceMarkRoom : 0;
    selection_.clear();
    widestLine_ = 0;
    updateScrollBars();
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

} // namespace textlist
