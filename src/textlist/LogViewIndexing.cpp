// The list while a big stretch is indexed on a worker: its listing holds one part of the
// stretch (its end first); the view keeps its place when another part replaces it, lets the
// bar stand for the whole stretch, and asks for more as the user scrolls past the part.
#include "LogView.h"

#include "ListPalette.h"
#include "SizeText.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace textlist {

void LogView::partAboutToReplace()
{
    const lines::ListingPart& part = *listingPart();
    sighted_ = {showsEnd() && part.partEnd() >= part.indexTarget(), topRow(), topSkip_, selection_};
    cancelCopy(); // of rows that are about to go
    selection_.clear();
}

void LogView::partReplaced(Sight sight, std::int64_t shift)
{
    const lines::ListingPart& part = *listingPart();
    const bool filtered = rowMap() != nullptr;
    updateScrollBars();
    const TextSelection& selected = sighted_.selection;
    if (sight == Sight::Shifted && !filtered && !selected.isEmpty())
        selection_.selectRange({selected.begin().line + shift, selected.begin().column},
                               {selected.end().line + shift, selected.end().column});
    if (sight == Sight::End || (sight == Sight::Shifted && sighted_.atEnd && part.partEnd() >= part.indexTarget()))
        scrollToEnd();
    else if (sight == Sight::Start)
        setTop(0, 0);
    else if (sight == Sight::Row)
        setTop(shift, 0);
    else if (!filtered)
        setTop(sighted_.top + shift, sighted_.skip);
    viewport()->update();
}

void LogView::placeShownInBar()
{
    barBefore_ = barAfter_ = 0;
    const lines::ListingPart* part = listingPart();
    const std::int64_t lines = lineCount();
    if (!part || !part->isIndexing() || part->indexCountsOnly() || rowMap() || lines == 0)
        return;
    const double lineBytes = std::max(1.0, static_cast<double>(part->partEnd() - part->partFirst()) / static_cast<double>(lines));
    barBefore_ = static_cast<std::int64_t>(static_cast<double>(part->partFirst() - part->indexingFrom()) / lineBytes);
    barAfter_ = static_cast<std::int64_t>(
        static_cast<double>(std::max<std::int64_t>(0, part->indexTarget() - part->partEnd())) / lineBytes);
}

void LogView::followBar()
{
    lines::ListingPart* part = listingPart();
    if (!part || !part->isIndexing() || part->indexCountsOnly() || part->isReplacing() || settingTop_ || rowMap() ||
        !part->hasFile())
        return;
    const std::int64_t moreLines = part->moreLines();
    const std::int64_t bar = static_cast<std::int64_t>(verticalScrollBar()->value()) * scrollUnit_;
    const std::int64_t row = bar - barBefore_;
    const std::int64_t maxTop = maxTopRow();
    if (row >= 0 && row <= maxTop) { // within the part: at its edge, more of it is read
        if (row == 0 && barBefore_ > 0)
            part->showMoreBefore();
        else if (row == maxTop && barAfter_ > 0)
            part->showMoreAfter();
        return;
    }
    if (row < 0 && -row <= moreLines && part->showMoreBefore())
        return;
    if (row > maxTop && row - maxTop <= moreLines && part->showMoreAfter())
        return;
    // Far beyond the part: the part of the log the bar points at, by bytes.
    const double total = static_cast<double>(std::max<int>(1, verticalScrollBar()->maximum()));
    const double share = static_cast<double>(verticalScrollBar()->value()) / total;
    const std::int64_t from = part->indexingFrom();
    if (share >= 1.0)
        part->showIndexedEnd();
    else if (share <= 0.0)
        part->showIndexedStart();
    else
        part->showIndexedAt(from + static_cast<std::int64_t>(share * static_cast<double>(part->indexTarget() - from)));
}

bool LogView::indexingKey(QKeyEvent* event)
{
    lines::ListingPart* part = listingPart();
    if (!part || !part->isIndexing() || part->indexCountsOnly() || !part->hasFile())
        return false;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int key = event->key();
    if (ctrl && key == Qt::Key_Home && !part->shownFromStart()) {
        part->showIndexedStart();
        return true;
    }
    if (ctrl && key == Qt::Key_End && part->partEnd() < part->indexTarget()) {
        part->showIndexedEnd();
        return true;
    }
    if ((key == Qt::Key_Up || key == Qt::Key_PageUp) && topRow() == 0 && topSkip_ == 0)
        part->showMoreBefore();
    else if ((key == Qt::Key_Down || key == Qt::Key_PageDown) && showsEnd())
        part->showMoreAfter();
    return false; // the key then moves the view as always
}

void LogView::paintIndexing(QPainter& painter)
{
    const lines::ListingPart& part = *listingPart();
    const lines::ListingPart::Progress progress = part.progress();
    const double total = static_cast<double>(std::max<std::int64_t>(1, progress.to - progress.from));
    const double done = static_cast<double>(progress.at - progress.from);
    const QString text = tr("Indexing %1% (%2)")
                             .arg(part.indexedPercent())
                             .arg(sizeOfTotal(progress.at - progress.from, progress.to - progress.from));
    const QFontMetrics metrics(font());
    const int width = std::max(metrics.horizontalAdvance(text) + 24, 200);
    QRect box(0, 0, width, metrics.height() + 14);
    // At the top, so that the end of the log stays readable below it.
    box.moveTopRight(QPoint(viewport()->width() - 8, 6));
    const ListInks inks = ListInks::of(palette());
    painter.setFont(font());
    painter.fillRect(box, inks.noticeBack);
    QRect bar = box.adjusted(1, box.height() - 4, -1, -1);
    bar.setWidth(static_cast<int>(bar.width() * std::clamp(done / total, 0.0, 1.0)));
    painter.fillRect(bar, palette().color(QPalette::Highlight));
    painter.setPen(inks.noticeText);
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.drawText(box.adjusted(0, 0, 0, -4), Qt::AlignCenter, text);
}

} // namespace textlist
