// A big stretch indexed on a worker: the listing holds one part of it, read on the window's
// thread (its end first), and takes in the whole stretch when it is indexed.
#include "Listing.h"

#include "lines/BackwardLines.h"
#include "platform/PlatformError.h"

#include <algorithm>

namespace follow {

namespace {
// The part held first: a few screens of lines, read back from the end within this many bytes.
constexpr std::int64_t kShownBytes = 4 * 1024 * 1024;
// How much more is read when the user scrolls past the part held, and the most it may hold.
constexpr std::int64_t kMoreBytes = 1024 * 1024;
constexpr std::int64_t kShownLimit = 64 * 1024 * 1024;
constexpr int kPollMs = 50;
} // namespace

std::int64_t Listing::indexInBackground(const platform::ReadOnlyFile& file, std::int64_t from, std::int64_t to,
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
        // The listing outlives the worker (its destructor waits for it), so the worker may post to it.
        indexing_ = std::make_unique<lines::BackgroundIndex>(file, from, end, encoding, lines_.keptLimit(), [this] {
            QMetaObject::invokeMethod(this, &Listing::pollIndexing, Qt::QueuedConnection);
        });
    } catch (...) {
        lines_.clear(); // no index to come: the end alone would be held with wrong numbers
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
    emit indexingStarted();
    return end;
}

void Listing::cancelIndexing()
{
    part_.reset();
    indexTimer_.stop();
    indexing_.reset(); // waits for the worker, which stops within a block
    clearedAt_ = -1;
    showProgress_ = false;
}

int Listing::indexedPercent() const
{
    if (!indexing_)
        return 100;
    const double total = static_cast<double>(std::max<std::int64_t>(1, indexing_->to() - indexing_->from()));
    return static_cast<int>(100 * static_cast<double>(indexing_->reached() - indexing_->from()) / total);
}

void Listing::askIndexedSnapshot(std::int64_t fromLine)
{
    if (indexing_ && !indexCountsOnly())
        indexing_->askSnapshot(fromLine);
}

std::optional<lines::ListSnapshot> Listing::takeIndexedSnapshot(std::int64_t fromLine)
{
    if (!indexing_ || indexCountsOnly())
        return std::nullopt;
    return indexing_->takeSnapshot(fromLine);
}

void Listing::pollIndexing()
{
    if (!indexing_) {
        indexTimer_.stop();
        return;
    }
    progress_ = {indexing_->from(), indexing_->reached(), indexing_->to()};
    showProgress_ = indexClock_.elapsed() >= progressAfterMs_;
    if (indexing_->done())
        takeIndex();
    else
        emit indexingProgressed();
}

void Listing::takeIndex()
{
    part_.reset(); // the whole listing replaces any part on its way
    std::unique_ptr<lines::FileLines> whole = indexing_->take();
    const std::string error = indexing_->error();
    const std::int64_t upTo = clearedAt_ >= 0 ? clearedAt_ : indexTarget_;
    const bool countOnly = clearedAt_ >= 0;
    indexTimer_.stop();
    indexing_.reset();
    clearedAt_ = -1;
    showProgress_ = false;
    QString failure = QString::fromStdString(error);
    // What was appended while the index was built: a few bytes are listed here, more on the
    // worker once the index is taken in (a count alone is made here).
    const bool appendLater = whole && !countOnly && upTo - whole->end() > syncBytes_;
    if (whole && upTo > whole->end() && !appendLater) {
        std::int64_t at = whole->end();
        try {
            whole->append(*whole->file(), whole->end(), upTo, indexEncoding_, at);
        } catch (const platform::PlatformError& e) {
            failure = QString::fromStdString(e.what());
            whole.reset();
        }
    }
    if (!whole) {
        // The part held stays listed; its numbers stay unknown.
        shownFromStart_ = false;
        indexClock_.invalidate();
        if (!failure.isEmpty())
            emit failed(failure);
        emit indexingFinished();
        return;
    }
    if (countOnly) { // cleared meanwhile: the lines before the Clear give the numbers after it
        numberBase_ += whole->lineCount() - (whole->index().lastLineOpen() ? 1 : 0);
        shownFromStart_ = true;
        emit indexingFinished();
        return;
    }
    // The lines held are lines of the whole listing: the views stay on them, unless the file no
    // longer held the same bytes when the index read them.
    const std::optional<std::int64_t> before = whole->linesBefore(lines_.first());
    const bool same = before && whole->sameBytes(lines_, lines_.first(), lines_.end());
    shownFromStart_ = true;
    replaceShown(std::move(*whole), same ? Sight::Shifted : Sight::End, same ? *before : 0);
    emit indexingFinished();
    if (appendLater) {
        const std::shared_ptr<const platform::ReadOnlyFile> file = lines_.file();
        ++generation_;
        listOnWorker(*file, lines_.end(), upTo, indexEncoding_, false, {});
    }
}

void Listing::replaceShown(lines::FileLines&& shown, Sight sight, std::int64_t shift)
{
    replacing_ = true;
    emit aboutToReplace();
    lines_ = std::move(shown);
    emit cleared();
    emit appended();
    emit replaced(sight, shift);
    replacing_ = false;
}

std::int64_t Listing::endLines() const
{
    return std::max<std::int64_t>(200, 3 * std::int64_t{screenLines_});
}

std::int64_t Listing::wholeLinesAfter(std::int64_t from) const
{
    const std::int64_t want = std::min(indexTarget_, from + kMoreBytes);
    if (want >= indexTarget_)
        return want;
    // Whole lines only, unless one line is longer than that.
    return lines::BackwardLines::endOfLastWhole(*lines_.file(), lines_.index().ends(), from, want, kMoreBytes)
        .value_or(want);
}

std::optional<lines::FileLines> Listing::listPart(std::int64_t start, std::int64_t stop) const
{
    lines::FileLines part;
    part.setKeptBytes(lines_.keptLimit());
    std::int64_t at = start;
    try {
        part.append(*lines_.file(), start, stop, indexEncoding_, at);
    } catch (const platform::PlatformError&) {
        return std::nullopt; // the part held stays; the index reports what fails
    }
    return part;
}

bool Listing::showMoreBefore()
{
    if (part_ && partFor_ == PartFor::Before)
        return true; // on its way
    if (!indexing_ || clearedAt_ >= 0 || replacing_ || shownFromStart_ || !lines_.file() ||
        lines_.end() - lines_.first() >= kShownLimit)
        return false;
    const platform::ReadOnlyFile& file = *lines_.file();
    const std::int64_t from = indexing_->from();
    const std::optional<std::int64_t> start =
        lines::BackwardLines::startOfLast(file, lines_.index().ends(), from, lines_.first(), kMoreLines, kMoreBytes);
    if (!start || *start >= lines_.first())
        return false;
    listPartOnWorker(PartFor::Before, *start, lines_.end());
    return true;
}

void Listing::listPartOnWorker(PartFor what, std::int64_t start, std::int64_t stop)
{
    partFor_ = what;
    partStart_ = start;
    part_.reset();
    // The listing outlives the worker (its destructor waits for it), so the worker may post to it.
    part_ = std::make_unique<lines::BackgroundIndex>(
        *lines_.file(), start, stop, indexEncoding_, lines_.keptLimit(),
        [this] { QMetaObject::invokeMethod(this, &Listing::takePart, Qt::QueuedConnection); }, false);
}

void Listing::takePart()
{
    if (!part_ || !part_->done())
        return; // ended since, or another part took its place
    const std::unique_ptr<lines::BackgroundIndex> job = std::move(part_);
    std::unique_ptr<lines::FileLines> part = job->take();
    if (!part || !indexing_ || clearedAt_ >= 0 || replacing_)
        return; // the part held stays; the index reports what fails
    const std::int64_t from = indexing_->from();
    if (partFor_ == PartFor::End) {
        shownFromStart_ = partStart_ <= from;
        replaceShown(std::move(*part), Sight::End);
        return;
    }
    // Lines appended to the part held meanwhile come along.
    if (part->end() < lines_.end()) {
        if (lines_.end() - part->end() > syncBytes_)
            return;
        std::int64_t at = part->end();
        try {
            part->append(*part->file(), part->end(), lines_.end(), indexEncoding_, at);
        } catch (const platform::PlatformError&) {
            return;
        }
    }
    const std::optional<std::int64_t> shift = part->linesBefore(lines_.first());
    if (part->end() < lines_.end() || !shift || !part->sameBytes(lines_, lines_.first(), lines_.end()))
        return;
    shownFromStart_ = partStart_ <= from;
    replaceShown(std::move(*part), Sight::Shifted, *shift);
}

bool Listing::showMoreAfter()
{
    if (!indexing_ || clearedAt_ >= 0 || replacing_ || !lines_.file() || lines_.end() >= indexTarget_)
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
    emit partGrown();
    return true;
}

void Listing::showIndexedStart()
{
    part_.reset();
    const std::int64_t from = indexing_->from();
    std::optional<lines::FileLines> start = listPart(from, wholeLinesAfter(from));
    if (!start)
        return;
    shownFromStart_ = true;
    replaceShown(std::move(*start), Sight::Start);
}

void Listing::showIndexedEnd()
{
    const std::optional<std::int64_t> start = lines::BackwardLines::startOfLast(
        *lines_.file(), lines_.index().ends(), indexing_->from(), indexTarget_, endLines(), kShownBytes);
    if (start)
        listPartOnWorker(PartFor::End, *start, indexTarget_);
}

void Listing::showIndexedAt(std::int64_t offset)
{
    part_.reset();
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
        lines::BackwardLines::startOfLast(file, ends, from, *line, std::max(1, screenLines_), kMoreBytes).value_or(*line);
    std::optional<lines::FileLines> part = listPart(start, wholeLinesAfter(*line));
    if (!part)
        return;
    const std::optional<std::int64_t> row = part->linesBefore(*line);
    if (!row)
        return;
    shownFromStart_ = start <= from;
    replaceShown(std::move(*part), Sight::Row, *row);
}

} // namespace follow
