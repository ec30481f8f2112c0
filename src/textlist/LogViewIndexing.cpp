// The list while a big stretch is indexed on a worker: it shows one part of the stretch, read
// on the window's thread (its end first), and takes in the whole stretch when it is indexed.
#include "LogView.h"

#include "FollowMark.h"
#include "ListPalette.h"
#include "SizeText.h"
#include "lines/BackwardLines.h"
#include "desktop/MessageBox.h"
#include "platform/PlatformError.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace textlist {

namespace {
// The part shown first: a few screens of lines, read back from the end within this many bytes.
constexpr std::int64_t kShownBytes = 4 * 1024 * 1024;
// How much more is read when the user scrolls past the part shown, and the most it may hold.
constexpr std::int64_t kMoreBytes = 1024 * 1024;
constexpr std::int64_t kMoreLines = 2000;
constexpr std::int64_t kShownLimit = 64 * 1024 * 1024;
constexpr int kPollMs = 50;
} // namespace

std::int64_t LogView::indexInBackground(const platform::ReadOnlyFile& file, std::int64_t from, std::int64_t to,
                                        platform::Encoding encoding, std::int64_t* reached)
{
    const lines::LineEnds ends(encoding);
    const std::optional<std::int64_t> start =
        lines::BackwardLines::startOfLast(file, ends, from, to, endLines(), kShownBytes);
    if (!start)
        return -2; // no line start near the end (or the file shrank): listed front to back
    cancelIndexing();
    if (from == 0)
        numberBase_ = 0;
    const std::int64_t before = lines_.end();
    std::int64_t at = *start;
    lines_.clear();
    const std::int64_t end = lines_.append(file, *start, to, encoding, at);
    try {
        // The view outlives the worker (its destructor waits for it), so the worker may post to it.
        indexing_ = std::make_unique<lines::BackgroundIndex>(file, from, end, encoding, lines_.keptLimit(), [this] {
            QMetaObject::invokeMethod(this, &LogView::pollIndexing, Qt::QueuedConnection);
        });
    } catch (...) {
        lines_.clear(); // no index to come: the end alone would be shown with wrong numbers
        throw;
    }
    if (reached)
        *reached = end;
    indexEncoding_ = encoding;
    indexTarget_ = end;
    clearedAt_ = -1;
    shownFromStart_ = *start <= from;
    indexClock_.start();
    indexTimer_.start(kPollMs);
    finishListing(before, from);
    updateScrollBars();
    scrollToEnd();
    return end;
}

void LogView::cancelIndexing()
{
    indexTimer_.stop();
    indexing_.reset(); // waits for the worker, which stops within a block
    clearedAt_ = -1;
    showProgress_ = false;
}

int LogView::indexedPercent() const
{
    if (!indexing_)
        return 100;
    const double total = static_cast<double>(std::max<std::int64_t>(1, indexing_->to() - indexing_->from()));
    return static_cast<int>(100 * static_cast<double>(indexing_->reached() - indexing_->from()) / total);
}

void LogView::askIndexedSnapshot(std::int64_t fromLine)
{
    if (indexing_ && !indexCountsOnly())
        indexing_->askSnapshot(fromLine);
}

std::optional<lines::ListSnapshot> LogView::takeIndexedSnapshot(std::int64_t fromLine)
{
    if (!indexing_ || indexCountsOnly())
        return std::nullopt;
    return indexing_->takeSnapshot(fromLine);
}

void LogView::pollIndexing()
{
    if (!indexing_) {
        indexTimer_.stop();
        return;
    }
    progressFrom_ = indexing_->from();
    progressAt_ = indexing_->reached();
    progressTo_ = indexing_->to();
    showProgress_ = indexClock_.elapsed() >= progressAfterMs_;
    if (showProgress_)
        viewport()->update();
    if (indexing_->done())
        takeIndex();
    else
        emit indexingProgressed();
}

void LogView::takeIndex()
{
    std::unique_ptr<lines::FileLines> whole = indexing_->take();
    const std::string error = indexing_->error();
    const std::int64_t upTo = clearedAt_ >= 0 ? clearedAt_ : indexTarget_;
    const bool countOnly = clearedAt_ >= 0;
    indexTimer_.stop();
    indexing_.reset();
    clearedAt_ = -1;
    showProgress_ = false;
    viewport()->update();
    QString failure = QString::fromStdString(error);
    if (whole && upTo > whole->end()) { // what was appended while the index was built
        std::int64_t at = whole->end();
        try {
            whole->append(*whole->file(), whole->end(), upTo, indexEncoding_, at);
        } catch (const platform::PlatformError& e) {
            failure = QString::fromStdString(e.what());
            whole.reset();
        }
    }
    if (!whole) {
        // The part shown stays listed; its numbers stay unknown.
        shownFromStart_ = false;
        indexClock_.invalidate();
        if (!failure.isEmpty())
            desktop::showMessageBox(this, failure, "Error");
        emit indexingFinished();
        return;
    }
    if (countOnly) { // cleared meanwhile: the lines before the Clear give the numbers after it
        numberBase_ += whole->lineCount() - (whole->index().lastLineOpen() ? 1 : 0);
        shownFromStart_ = true;
        viewport()->update();
        emit indexingFinished();
        return;
    }
    // The lines shown are lines of the whole list: the view stays on them, unless the file no
    // longer held the same bytes when the index read them.
    const std::optional<std::int64_t> before = whole->linesBefore(lines_.first());
    const bool same = before && whole->sameBytes(lines_, lines_.first(), lines_.end());
    shownFromStart_ = true;
    replaceShown(std::move(*whole), same ? Sight::Shifted : Sight::End, same ? *before : 0);
    emit indexingFinished();
}

void LogView::replaceShown(lines::FileLines&& shown, Sight sight, std::int64_t shift)
{
    const bool atEnd = showsEnd() && lines_.end() >= indexTarget_;
    const std::int64_t top = topRow();
    const int skip = topSkip_;
    const TextSelection selected = selection_;
    movingShown_ = true;
    lines_ = std::move(shown);
    selection_.clear();
    emit cleared();
    emit appended();
    updateScrollBars();
    if (sight == Sight::Shifted && !rowMap_ && !selected.isEmpty())
        selection_.selectRange({selected.begin().line + shift, selected.begin().column},
                               {selected.end().line + shift, selected.end().column});
    if (sight == Sight::End || (sight == Sight::Shifted && atEnd && lines_.end() >= indexTarget_))
        scrollToEnd();
    else if (sight == Sight::Start)
        setTop(0, 0);
    else if (sight == Sight::Row)
        setTop(shift, 0);
    else if (!rowMap_)
        setTop(top + shift, skip);
    movingShown_ = false;
    viewport()->update();
}

std::int64_t LogView::endLines() const
{
    return std::max<std::int64_t>(200, 3 * visibleLines());
}

std::int64_t LogView::wholeLinesAfter(std::int64_t from) const
{
    const std::int64_t want = std::min(indexTarget_, from + kMoreBytes);
    if (want >= indexTarget_)
        return want;
    // Whole lines only, unless one line is longer than that.
    return lines::BackwardLines::endOfLastWhole(*lines_.file(), lines_.index().ends(), from, want, kMoreBytes)
        .value_or(want);
}

std::optional<lines::FileLines> LogView::listPart(std::int64_t start, std::int64_t stop) const
{
    lines::FileLines part;
    part.setKeptBytes(lines_.keptLimit());
    std::int64_t at = start;
    try {
        part.append(*lines_.file(), start, stop, indexEncoding_, at);
    } catch (const platform::PlatformError&) {
        return std::nullopt; // the part shown stays; the index reports what fails
    }
    return part;
}

bool LogView::showMoreBefore()
{
    if (!indexing_ || clearedAt_ >= 0 || movingShown_ || shownFromStart_ || !lines_.file() ||
        lines_.end() - lines_.first() >= kShownLimit)
        return false;
    const platform::ReadOnlyFile& file = *lines_.file();
    const std::int64_t from = indexing_->from();
    const std::optional<std::int64_t> start =
        lines::BackwardLines::startOfLast(file, lines_.index().ends(), from, lines_.first(), kMoreLines, kMoreBytes);
    if (!start || *start >= lines_.first())
        return false;
    std::optional<lines::FileLines> wider = listPart(*start, lines_.end());
    if (!wider || wider->end() < lines_.end())
        return false;
    const std::optional<std::int64_t> shift = wider->linesBefore(lines_.first());
    if (!shift || !wider->sameBytes(lines_, lines_.first(), lines_.end()))
        return false;
    shownFromStart_ = *start <= from;
    replaceShown(std::move(*wider), Sight::Shifted, *shift);
    return true;
}

bool LogView::showMoreAfter()
{
    if (!indexing_ || clearedAt_ >= 0 || movingShown_ || !lines_.file() || lines_.end() >= indexTarget_)
        return false;
    const std::int64_t before = lines_.end();
    std::int64_t at = before;
    try {
        lines_.append(*lines_.file(), before, wholeLinesAfter(before), indexEncoding_, at);
    } catch (const platform::PlatformError&) {
        return false;
    }
    if (lines_.end() == before)
        return false;
    emit appended();
    updateScrollBars();
    viewport()->update();
    return true;
}

void LogView::showIndexedStart()
{
    const std::int64_t from = indexing_->from();
    std::optional<lines::FileLines> start = listPart(from, wholeLinesAfter(from));
    if (!start)
        return;
    shownFromStart_ = true;
    replaceShown(std::move(*start), Sight::Start);
}

void LogView::showIndexedEnd()
{
    const std::optional<std::int64_t> start = lines::BackwardLines::startOfLast(
        *lines_.file(), lines_.index().ends(), indexing_->from(), indexTarget_, endLines(), kShownBytes);
    std::optional<lines::FileLines> end = start ? listPart(*start, indexTarget_) : std::nullopt;
    if (!end)
        return;
    shownFromStart_ = *start <= indexing_->from();
    replaceShown(std::move(*end), Sight::End);
}

void LogView::showIndexedAt(std::int64_t offset)
{
    const platform::ReadOnlyFile& file = *lines_.file();
    const lines::LineEnds ends = lines_.index().ends();
    const std::int64_t from = indexing_->from();
    offset = std::clamp(offset, from, indexTarget_ - 1);
    // The line that holds offset, a screen of lines before it, and more after it.
    const std::optional<std::int64_t> line =
        lines::BackwardLines::startOfLast(file, ends, from, offset + 1, 1, kMoreBytes);
    if (!line)
        return;
    const std::int64_t start =
        lines::BackwardLines::startOfLast(file, ends, from, *line, visibleLines(), kMoreBytes).value_or(*line);
    std::optional<lines::FileLines> part = listPart(start, wholeLinesAfter(*line));
    if (!part)
        return;
    const std::optional<std::int64_t> row = part->linesBefore(*line);
    if (!row)
        return;
    shownFromStart_ = start <= from;
    replaceShown(std::move(*part), Sight::Row, *row);
}

void LogView::placeShownInBar()
{
    barBefore_ = barAfter_ = 0;
    if (!indexing_ || clearedAt_ >= 0 || rowMap_ || rows_ || lines_.lineCount() == 0)
        return;
    const double lineBytes =
        std::max(1.0, static_cast<double>(lines_.end() - lines_.first()) / static_cast<double>(lines_.lineCount()));
    barBefore_ = static_cast<std::int64_t>(static_cast<double>(lines_.first() - indexing_->from()) / lineBytes);
    barAfter_ = static_cast<std::int64_t>(static_cast<double>(std::max<std::int64_t>(0, indexTarget_ - lines_.end())) / lineBytes);
}

void LogView::followBar()
{
    if (!indexing_ || clearedAt_ >= 0 || movingShown_ || settingTop_ || rowMap_ || rows_ || !lines_.file())
        return;
    const std::int64_t bar = static_cast<std::int64_t>(verticalScrollBar()->value()) * scrollUnit_;
    const std::int64_t row = bar - barBefore_;
    const std::int64_t maxTop = maxTopRow();
    if (row >= 0 && row <= maxTop) { // within the part: at its edge, more of it is read
        if (row == 0 && barBefore_ > 0)
            showMoreBefore();
        else if (row == maxTop && barAfter_ > 0)
            showMoreAfter();
        return;
    }
    if (row < 0 && -row <= kMoreLines && showMoreBefore())
        return;
    if (row > maxTop && row - maxTop <= kMoreLines && showMoreAfter())
        return;
    // Far beyond the part: the part of the log the bar points at, by bytes.
    const double total = static_cast<double>(std::max<int>(1, verticalScrollBar()->maximum()));
    const double share = static_cast<double>(verticalScrollBar()->value()) / total;
    const std::int64_t from = indexing_->from();
    if (share >= 1.0)
        showIndexedEnd();
    else if (share <= 0.0)
        showIndexedStart();
    else
        showIndexedAt(from + static_cast<std::int64_t>(share * static_cast<double>(indexTarget_ - from)));
}

bool LogView::indexingKey(QKeyEvent* event)
{
    if (!indexing_ || clearedAt_ >= 0 || !lines_.file())
        return false;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int key = event->key();
    if (ctrl && key == Qt::Key_Home && !shownFromStart_) {
        showIndexedStart();
        return true;
    }
    if (ctrl && key == Qt::Key_End && lines_.end() < indexTarget_) {
        showIndexedEnd();
        return true;
    }
    if ((key == Qt::Key_Up || key == Qt::Key_PageUp) && topRow() == 0 && topSkip_ == 0)
        showMoreBefore();
    else if ((key == Qt::Key_Down || key == Qt::Key_PageDown) && showsEnd())
        showMoreAfter();
    return false; // the key then moves the view as always
}

void LogView::paintIndexing(QPainter& painter)
{
    const double total = static_cast<double>(std::max<std::int64_t>(1, progressTo_ - progressFrom_));
    const double done = static_cast<double>(progressAt_ - progressFrom_);
    const QString text = tr("Indexing %1% (%2)")
                             .arg(indexedPercent())
                             .arg(sizeOfTotal(progressAt_ - progressFrom_, progressTo_ - progressFrom_));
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
