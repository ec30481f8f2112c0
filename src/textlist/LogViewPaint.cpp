// The list's paint: the visible rows, the marks of their sources, the notices over them and the
// progress of a listing.
#include "LogView.h"

#include "LinePainter.h"
#include "ListPalette.h"
#include "SourceMarks.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

namespace textlist {

void LogView::paintEvent(QPaintEvent*)
{
    // Appended rows are held back by the time since this point, so it is restarted with every
    // paint.
    sinceLastPaint_.start();
    QPainter painter(viewport());
    PaintFrame frame;
    frame.area = viewport()->rect();
    frame.topLine = topRow();
    frame.lineHeight = lineHeight();
    frame.xOffset = wrap_ ? 0 : horizontalScrollBar()->value();
    frame.font = unkernedFont();
    frame.palette = palette();
    frame.wrapWidth = wrap_ ? wrapWidth() : 0;
    frame.topSkip = topSkip();
    // Below every row, so that if no row is painted and this is left as it is, painted() reports
    // none.
    std::int64_t lastRow = -1;
    frame.tops = &paintedTops_;
    frame.lastRow = &lastRow;
    const lines::ListingPart* part = listingPart();
    // The rows are about to be cleared: only the background is drawn, and the recorded tops are
    // dropped so that they do not describe lines no longer on screen.
    if (part && part->clearPending()) {
        paintedTops_.clear();
        painter.fillRect(frame.area, frame.palette.color(QPalette::Base));
    } else {
        frame.indent = indent_;
        const auto textOf = [this](std::int64_t line, std::size_t maxBytes) { return listedLine(line, maxBytes); };
        const qreal widest =
            paintLines(painter, frame, textOf, lineCount(), selection_, kDisplayBytes, escapes_, marks_, colours_, rowMap());
        // Has to follow paintLines, which fills in the tops and the last row that the marks are
        // placed by.
        if (base_->hasSources())
            paintSourceMarks(painter, frame, paintedTops_, lastRow, *base_, [this](std::int64_t row) { return lineAtRow(row); },
                             [this](std::int64_t row) { return screenRowsOf(row); });
        // Only painted lines are measured, so the horizontal range grows as wider ones come into
        // view. Wrapped lines have no horizontal scrolling to size.
        if (widest > widestLine_ && !wrap_) {
            widestLine_ = widest;
            updateScrollBars();
        }
        base_->reportGone();
        emit painted(frame.topLine, lastRow);
        const QRect area = viewport()->rect();
        int noticeY = area.top() + lineHeight() * 2;
        if (part && part->bytesGone()) {
            paintNotice(painter, part->goneNotice(), {area.center().x(), noticeY});
            noticeY += lineHeight() * 2;
        }
        if (!notice_.isEmpty())
            paintNotice(painter, notice_, {area.center().x(), noticeY});
    }
    // Drawn after the rows so that it lies over them, and also while a clear is pending.
    if (part && part->showsProgress())
        part->isIndexing() ? paintIndexing(painter) : paintProgress(painter);
    if (copyCueShown_)
        paintCopying(painter);
}

void LogView::paintCopying(QPainter& painter)
{
    const QRect area = viewport()->rect();
    // Near the bottom, away from the notices at the top and the listing's progress in the middle.
    paintNotice(painter, tr("Copying the selection… %1%").arg(copyPercent_), {area.center().x(), area.bottom() - lineHeight() * 2});
}

void LogView::paintProgress(QPainter& painter)
{
    const lines::ListingPart::Progress progress = listingPart()->progress();
    // At least 1, so that an empty stretch does not divide by zero and shows 0%.
    const double total = std::max<std::int64_t>(1, progress.to - progress.from);
    const double done = static_cast<double>(progress.at - progress.from);
    if (progress.to >= platform::kSizeNotKnown) { // a compressed log: its size is known at its end
        paintNotice(painter, tr("Listing... %1 MB").arg(done / 1e6, 0, 'f', 0), viewport()->rect().center());
        return;
    }
    // Megabytes are counted as 1,000,000 bytes: 50,000,000 done of 200,000,000 reads "Listing...
    // 25% (50 of 200 MB)".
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
    // A one-pixel outline is drawn a pixel beyond the rectangle's width and height, so it is
    // shrunk by one to stay on the filled box.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.drawText(box, Qt::AlignCenter, text);
}

QString LogView::sourceTipAt(QPoint viewportPos)
{
    // The marks fill the strip from x 0 up to indent_; text to the right of it has no tip.
    if (!base_->hasSources() || viewportPos.x() < 0 || viewportPos.x() >= indent_ || rowCount() == 0)
        return {};
    const TextPoint at = pointAt(viewportPos);
    if (at.line < topRow() || viewportPos.y() >= viewport()->height())
        return {};
    return base_->sourceName(base_->sourceOf(lineAtRow(at.line)));
}

bool LogView::viewportEvent(QEvent* event)
{
    // Tooltip events end here when the rows have sources, and a tip still showing is hidden once
    // the pointer rests off the marks. Without sources they take the usual way through the base
    // class.
    if (event->type() == QEvent::ToolTip && base_->hasSources()) {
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
