#include "ListedTimes.h"
#include "lines/FileLines.h"
#include "lines/LineEnds.h"

#include <algorithm>
#include <cstring>

namespace merge {

namespace {

// Longer than a checkpoint's stride, so a line with no LF in a chunk has a checkpoint after it.
constexpr std::size_t kChunk = 64 * 1024;
static_assert(kChunk > lines::LineIndex::kCheckpointBytes);

} // namespace

ListedTimes::ListedTimes(lines::ListSnapshot snapshot, const TimeContext& context)
    : snapshot_(std::move(snapshot)), recogniser_(context), chunk_(kChunk)
{
    cache_.setSource(snapshot_.bytes);
    // The form is told from the log's first lines.
    const std::size_t got = fill(snapshot_.index.first());
    const lines::LineEnds ends(lines::encodingAt(snapshot_.encodings, snapshot_.index.first()));
    recogniser_.detect(ends.ascii(chunk_.data(), got, ascii_));
    state_ = recogniser_.state();
}

std::size_t ListedTimes::fill(std::int64_t offset)
{
    const auto want = static_cast<std::size_t>(std::clamp<std::int64_t>(snapshot_.index.end() - offset, 0, kChunk));
    chunkStart_ = offset;
    chunkSize_ = want == 0 ? 0 : cache_.read(offset, chunk_.data(), want);
    chunkCut_ = chunkSize_ < want;
    return chunkSize_;
}

std::optional<std::string_view> ListedTimes::head(std::int64_t start, std::int64_t& next)
{
    next = -1;
    const auto inChunk = [&] { return start >= chunkStart_ && start < chunkStart_ + static_cast<std::int64_t>(chunkSize_); };
    if (!inChunk())
        fill(start);
    const char* p = chunk_.data() + (start - chunkStart_);
    auto available = static_cast<std::size_t>(chunkStart_ + static_cast<std::int64_t>(chunkSize_) - start);
    const lines::LineEnds ends(lines::encodingAt(snapshot_.encodings, start));
    std::size_t lf = ends.find(p, 0, available);
    if (lf == lines::LineEnds::npos && chunkStart_ != start &&
        chunkStart_ + static_cast<std::int64_t>(chunkSize_) < snapshot_.index.end()) {
        // The line goes on past the chunk: a chunk of its own shows its end, or that it is long.
        fill(start);
        p = chunk_.data();
        available = chunkSize_;
        lf = ends.find(p, 0, available);
    }
    // A line cut short of its head by bytes that cannot be had has no time: what is left of
    // its head might read as another time ("09:00:00" without its "+01:00").
    if (available == 0 || (lf == lines::LineEnds::npos && chunkCut_ && available < kTimeReach * ends.width()))
        return {};
    const std::size_t length = lf != lines::LineEnds::npos ? lf : available;
    if (lf != lines::LineEnds::npos)
        next = start + static_cast<std::int64_t>(length + ends.width());
    return headOf(ends, p, length);
}

std::string_view ListedTimes::headOf(const lines::LineEnds& ends, const char* p, std::size_t length)
{
    return ends.ascii(p, std::min(length, kTimeReach * ends.width()), ascii_);
}

void ListedTimes::setRecogniserState(TimeRecogniser::State state)
{
    recogniser_.setState(state);
    state_ = state;
    clearBatch(); // timed after another state
}

void ListedTimes::clearBatch()
{
    batch_.clear();
    batchStates_.clear();
    batchLine_ = -1;
    batchNext_ = -1;
}

void ListedTimes::keep(std::optional<std::int64_t> time)
{
    batch_.push_back(time.value_or(kNoTime));
    const TimeRecogniser::State after = recogniser_.state();
    if (after != (batchStates_.empty() ? batchBegan_ : batchStates_.back().second))
        batchStates_.emplace_back(batch_.size() - 1, after);
}

bool ListedTimes::timeMapped(std::int64_t start)
{
    constexpr auto kBlock = static_cast<std::int64_t>(lines::BlockCache::kBlockSize);
    const std::int64_t end = snapshot_.index.end();
    const std::int64_t chunkEnd = std::min(end, (start / kBlock + 2) * kBlock);
    if (chunkEnd <= start)
        return false;
    const auto n = static_cast<std::size_t>(chunkEnd - start);
    const std::string_view bytes = cache_.mapped(start, n);
    if (bytes.size() < n)
        return false;
    // One encoding for the batch: it ends where the listing's encoding changes.
    const auto& encodings = snapshot_.encodings;
    const auto change = std::upper_bound(encodings.begin(), encodings.end(), start,
                                         [](std::int64_t value, const lines::EncodedFrom& e) { return value < e.from; });
    const std::int64_t encodingEnd = change == encodings.end() ? end : change->from;
    const lines::LineEnds ends(lines::encodingAt(encodings, start));
    const char* p = bytes.data();
    const std::int64_t lines = lineCount() - batchLine_;
    std::size_t at = 0;
    while (at < n && static_cast<std::int64_t>(batch_.size()) < lines &&
           (batch_.empty() || start + static_cast<std::int64_t>(at) < encodingEnd)) {
        const std::size_t lf = ends.find(p, at, n);
        if (lf == lines::LineEnds::npos && chunkEnd < end)
            break; // the line goes on past the chunk: the next batch begins with it
        const std::size_t stop = lf == lines::LineEnds::npos ? n : lf;
        keep(recogniser_.timeOf(headOf(ends, p + at, stop - at)));
        at = lf == lines::LineEnds::npos ? n : lf + ends.width();
    }
    // Checked now that they have been read, while they are at hand.
    if (batch_.empty() || !cache_.checkMapped(start, at)) {
        batch_.clear();
        batchStates_.clear();
        recogniser_.setState(batchBegan_);
        return false;
    }
    const std::int64_t next = start + static_cast<std::int64_t>(at);
    batchNext_ = next < end ? next : -1;
    return true;
}

void ListedTimes::timeCopied(std::int64_t start)
{
    std::int64_t next = -1;
    const std::optional<std::string_view> bytes = head(start, next);
    keep(bytes ? recogniser_.timeOf(*bytes) : std::nullopt);
    batchNext_ = next;
}

void ListedTimes::timeBatch(std::int64_t line, std::int64_t start, bool onwards)
{
    clearBatch();
    batchLine_ = line;
    batchBegan_ = recogniser_.state();
    // A line reached by a jump (a binary search's) is timed alone: its neighbours may never be asked.
    if (!onwards || !timeMapped(start))
        timeCopied(start);
}

bool ListedTimes::batched(std::int64_t line)
{
    const auto size = static_cast<std::int64_t>(batch_.size());
    if (batchLine_ >= 0 && line >= batchLine_ && line < batchLine_ + size)
        return true;
    std::int64_t start = batchNext_;
    const bool onwards = batchLine_ >= 0 && line == batchLine_ + size && batchNext_ >= 0;
    if (!onwards) {
        const std::optional<lines::LineSpan> span = snapshot_.index.line(line, cache_);
        if (!span) {
            clearBatch();
            return false;
        }
        start = span->start;
    }
    timeBatch(line, start, onwards);
    return true;
}

TimeRecogniser::State ListedTimes::stateAfter(std::size_t k) const
{
    // The last change at or before line k of the batch.
    const auto changed = std::upper_bound(batchStates_.begin(), batchStates_.end(), k,
                                          [](std::size_t i, const auto& c) { return i < c.first; });
    return changed == batchStates_.begin() ? batchBegan_ : std::prev(changed)->second;
}

std::optional<std::int64_t> ListedTimes::timeOf(std::int64_t line)
{
    if (line < 0 || line >= lineCount() || !batched(line))
        return {};
    const auto k = static_cast<std::size_t>(line - batchLine_);
    state_ = stateAfter(k);
    const std::int64_t t = batch_[k];
    if (t == kNoTime)
        return {};
    return t;
}

std::span<const std::int64_t> ListedTimes::timesFrom(std::int64_t line, std::int64_t most)
{
    static constexpr std::int64_t kNone[1] = {kNoTime};
    if (line < 0 || line >= lineCount() || most < 1 || !batched(line))
        return {kNone, 1};
    const auto k = static_cast<std::size_t>(line - batchLine_);
    const std::size_t n = std::min(batch_.size() - k, static_cast<std::size_t>(most));
    state_ = stateAfter(k + n - 1);
    return {batch_.data() + k, n};
}

} // namespace merge
