#include "LogView.h"

#include "LineLayout.h"
#include "LinePainter.h"
#include "LineText.h"
#include "LogViewMenu.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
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

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setCursor(Qt::IBeamCursor);
    dragTimer_.setInterval(50);
    connect(&dragTimer_, &QTimer::timeout, this, &LogView::dragScroll);
    updateScrollBars();
}

void LogView::Clear()
{
    if (isListing()) {
        clearPending_ = true;
        viewport()->update();
        return;
    }
    clearNow();
}

void LogView::clearNow()
{
    lines_.clear();
    selection_.clear();
    widestLine_ = 0;
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
    emit cleared();
}

std::int64_t LogView::appendFrom(const platform::ReadOnlyFile& file, std::int64_t from, std::int64_t to,
                                 Encoding encoding)
{
    if (clearPending_) { // a Clear that came before this listing
        clearPending_ = false;
        clearNow();
    }
    const std::uint64_t generation = ++generation_;
    QElapsedTimer sinceStart;
    QElapsedTimer sinceEvents;
    sinceStart.start();
    sinceEvents.start();
    const auto proceed = [&](std::int64_t reached) {
        if (sinceEvents.elapsed() < eventsEveryMs_)
            return true;
        progressFrom_ = from;
        progressAt_ = reached;
        progressTo_ = to;
        showProgress_ = sinceStart.elapsed() >= progressAfterMs_;
        updateScrollBars();
        viewport()->update();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        sinceEvents.restart();
        return generation_ == generation;
    };

    const std::int64_t before = lines_.end();
    ++listingDepth_;
    const std::int64_t end = lines_.append(file, from, to, encoding, proceed);
    --listingDepth_;
    if (end < 0)
        return -1;
    showProgress_ = false;
    if (clearPending_) {
        clearPending_ = false;
        clearNow();
        return end;
    }
    if (lines_.end() != before || from != before) {
        if (selection_.end().line >= lines_.lineCount())
            selection_.clear();
        updateScrollBars();
        scrollToEnd();
        viewport()->update();
        emit appended();
    }
    return end;
}

QString LogView::lineText(std::int64_t line)
{
    QString text = withVisibleControls(lines_.lineText(line, kDisplayBytes));
    lines_.doneReading();
    return text;
}

QString LogView::text()
{
    QString all;
    for (std::int64_t i = 0; i < lines_.lineCount(); ++i) {
        if (i > 0)
            all += QLatin1Char('\n');
        all += withVisibleControls(lines_.lineText(i, static_cast<std::size_t>(kCopyLimitBytes)));
    }
    lines_.doneReading();
    return all;
}

void LogView::selectAll()
{
    selection_.selectAll(lines_.lineCount());
    viewport()->update();
}

QString LogView::selectedText()
{
    QString out;
    if (selection_.isEmpty() || lines_.lineCount() == 0)
        return out;
    const std::int64_t last = std::min(selection_.end().line, lines_.lineCount() - 1);
    for (std::int64_t line = selection_.begin().line; line <= last; ++line) {
        const QString text = withVisibleControls(lines_.lineText(line, static_cast<std::size_t>(kCopyLimitBytes)));
        int from = 0;
        int to = 0;
        selection_.columnsOn(line, static_cast<int>(text.size()), from, to);
        out += text.mid(from, to - from);
        if (line < selection_.end().line && line < lines_.lineCount() - 1)
            out += QLatin1Char('\n');
    }
    lines_.doneReading();
    return out;
}

void LogView::copy()
{
    if (selection_.isEmpty() || lines_.lineCount() == 0)
        return;
    const std::int64_t bytes = selectedBytes();
    if (bytes > kCopyLimitBytes) {
        platform::showMessageBox(this,
                                 tr("The selection is too large to copy (%1 MB; at most %2 MB at a time).")
                                     .arg(bytes / (1024 * 1024))
                                     .arg(kCopyLimitBytes / (1024 * 1024)),
                                 QApplication::applicationName());
        return;
    }
    QApplication::clipboard()->setText(selectedText());
}

// About how many bytes of the file the selection covers (whole lines counted).
std::int64_t LogView::selectedBytes()
{
    const std::int64_t last = std::min(selection_.end().line, lines_.lineCount() - 1);
    const std::int64_t bytes = lines_.span(last).stop - lines_.span(selection_.begin().line).start;
    lines_.doneReading();
    return bytes;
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
    const std::int64_t maxTop = std::max<std::int64_t>(0, lines_.lineCount() - visibleLines());
    constexpr std::int64_t kBarRange = INT_MAX / 2;
    scrollUnit_ = maxTop > kBarRange ? (maxTop + kBarRange - 1) / kBarRange : 1;
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, static_cast<int>((maxTop + scrollUnit_ - 1) / scrollUnit_));
    v->setPageStep(static_cast<int>(std::max<std::int64_t>(1, visibleLines() / scrollUnit_)));
    v->setSingleStep(1);
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, std::max(0, static_cast<int>(widestLine_) - viewport()->width()));
    h->setPageStep(std::max(1, viewport()->width()));
    h->setSingleStep(20);
}

std::int64_t LogView::topLine() const
{
    const std::int64_t maxTop = std::max<std::int64_t>(0, lines_.lineCount() - visibleLines());
    return std::min(maxTop, static_cast<std::int64_t>(verticalScrollBar()->value()) * scrollUnit_);
}

void LogView::scrollToLine(std::int64_t line)
{
    verticalScrollBar()->setValue(static_cast<int>(std::max<std::int64_t>(0, line) / scrollUnit_));
}

void LogView::scrollToEnd()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LogView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    PaintFrame frame;
    frame.area = viewport()->rect();
    frame.topLine = topLine();
    frame.lineHeight = lineHeight();
    frame.xOffset = horizontalScrollBar()->value();
    frame.font = unkernedFont(font());
    frame.palette = palette();
    if (clearPending_) {
        painter.fillRect(frame.area, frame.palette.color(QPalette::Base));
    } else {
        const qreal widest = paintLines(painter, frame, lines_, selection_, kDisplayBytes, marks_);
        lines_.doneReading();
        if (widest > widestLine_) {
            widestLine_ = widest;
            updateScrollBars();
        }
    }
    if (showProgress_)
        paintProgress(painter);
}

void LogView::paintProgress(QPainter& painter)
{
    const double total = std::max<std::int64_t>(1, progressTo_ - progressFrom_);
    const double done = static_cast<double>(progressAt_ - progressFrom_);
    const QString text = tr("Listing... %1% (%2 of %3 MB)")
                             .arg(static_cast<int>(100 * done / total))
                             .arg(done / 1e6, 0, 'f', 0)
                             .arg(total / 1e6, 0, 'f', 0);
    const QFontMetrics metrics(font());
    QRect box(0, 0, metrics.horizontalAdvance(text) + 24, metrics.height() + 12);
    box.moveCenter(viewport()->rect().center());
    painter.fillRect(box, palette().color(QPalette::ToolTipBase));
    painter.setPen(palette().color(QPalette::ToolTipText));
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
}

void LogView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        widestLine_ = 0;
        updateScrollBars();
        viewport()->update();
    }
}

TextPoint LogView::pointAt(QPoint pos)
{
    TextPoint at;
    if (lines_.lineCount() == 0)
        return at;
    const std::int64_t row = pos.y() < 0 ? -1 : pos.y() / lineHeight();
    at.line = std::clamp<std::int64_t>(topLine() + row, 0, lines_.lineCount() - 1);
    const QString text = withVisibleControls(lines_.lineText(at.line, kDisplayBytes));
    lines_.doneReading();
    const LineLayout layout(text, QFontMetricsF(unkernedFont(font())));
    at.column = layout.columnAt(pos.x() + horizontalScrollBar()->value() - kLeftMargin);
    return at;
}

void LogView::keyPressEvent(QKeyEvent* event)
{
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->key() == Qt::Key_Up) {
        v->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (event->key() == Qt::Key_Down) {
        v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else if (event->key() == Qt::Key_PageUp) {
        v->triggerAction(QAbstractSlider::SliderPageStepSub);
    } else if (event->key() == Qt::Key_PageDown) {
        v->triggerAction(QAbstractSlider::SliderPageStepAdd);
    } else if (event->key() == Qt::Key_Home) {
        (ctrl ? v : h)->setValue(0);
    } else if (event->key() == Qt::Key_End) {
        (ctrl ? v : h)->setValue((ctrl ? v : h)->maximum());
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
    QScrollBar* v = verticalScrollBar();
    v->triggerAction(lastDragPos_.y() < 0 ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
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
    if (!clipboard->supportsSelection() || selection_.isEmpty() || lines_.lineCount() == 0)
        return;
    if (selectedBytes() <= kCopyLimitBytes)
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || lines_.lineCount() == 0)
        return;
    const TextPoint at = pointAt(event->position().toPoint());
    const QString text = lineText(at.line);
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

void LogView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createLogViewMenu(this);
    menu->exec(event->globalPos());
    delete menu;
}

void LogView::setBottomMargin(int height)
{
    const bool atEnd = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    setViewportMargins(0, 0, 0, height);
    updateScrollBars();
    if (atEnd)
        scrollToEnd();
}

std::int64_t LogView::lineStartOffset(std::int64_t line)
{
    const std::int64_t offset = line < lines_.lineCount() ? lines_.span(line).start : lines_.end();
    lines_.doneReading();
    return offset;
}

void LogView::revealRange(TextPoint from, TextPoint to)
{
    selection_.selectRange(from, to);
    const std::int64_t rows = visibleLines();
    if (from.line < topLine() || from.line >= topLine() + rows)
        scrollToLine(from.line - rows / 2);
    // The line may be wider than any painted so far: the horizontal range must reach it.
    const LineLayout layout(lineText(from.line), QFontMetricsF(unkernedFont(font())));
    widestLine_ = std::max(widestLine_, layout.width() + 2 * kLeftMargin);
    updateScrollBars();
    QScrollBar* h = horizontalScrollBar();
    const int left = static_cast<int>(layout.x(from.column)) + kLeftMargin;
    const int right = static_cast<int>(layout.x(to.column)) + kLeftMargin;
    const int width = viewport()->width();
    if (left < h->value() || right - left > width)
        h->setValue(std::max(0, left - width / 4));
    else if (right > h->value() + width)
        h->setValue(right - width + width / 4);
    viewport()->update();
}

} // namespace textlist
