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
}

std::size_t ListedTimes::fill(std::int64_t offset)
{
    const auto want = static_cast<std::size_t>(std::clamp<std::int64_t>(snapshot_.index.end() - offset, 0, kChunk));
    chunkStart_ = offset;
    chunkSize_ = want == 0 ? 0 : cache_.read(offset, chunk_.data(), want);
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
    if (available == 0)
        return {};
    const std::size_t length = lf != lines::LineEnds::npos ? lf : available;
    if (lf != lines::LineEnds::npos)
        next = start + static_cast<std::int64_t>(length + ends.width());
    return ends.ascii(p, std::min(length, kTimeReach * ends.width()), ascii_);
}

std::optional<std::int64_t> ListedTimes::timeOf(std::int64_t line)
{
    if (line < 0 || line >= lineCount())
        return {};
    std::int64_t start = nextStart_;
    if (line != nextLine_) {
        const std::optional<lines::LineSpan> span = snapshot_.index.line(line, cache_);
        if (!span) {
            nextLine_ = -1;
            return {};
        }
        start = span->start;
    }
    std::int64_t next = -1;
    const std::optional<std::string_view> bytes = head(start, next);
    nextLine_ = next < 0 ? -1 : line + 1;
    nextStart_ = next;
    if (!bytes)
        return {};
    return recogniser_.timeOf(*bytes);
}

} // namespace merge
