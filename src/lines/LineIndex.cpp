#include "LineIndex.h"

#include <algorithm>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace lines {

namespace {
constexpr std::size_t kScanBlock = 16 * 1024;

// Set bits of a mask, without depending on a popcount instruction the target may lack.
inline int bitCount(std::uint64_t x)
{
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}
} // namespace

void LineIndex::reset(std::int64_t first, platform::Encoding encoding)
{
    ends_ = LineEnds(encoding);
    first_ = end_ = first;
    // UTF-16 units start at even offsets: a stretch that starts inside one starts at the next.
    lastLineStart_ = ends_.wide() ? first + first % 2 : first;
    lfCount_ = 0;
    lastByte_ = 0;
    checkpoints_ = std::make_shared<std::vector<Checkpoint>>(); // copies taken before keep theirs
    checkpoints_->push_back({0, lastLineStart_});
}

std::vector<LineIndex::Checkpoint>& LineIndex::own()
{
    // A copy of the index (a search's snapshot) may be reading the shared checkpoints on its
    // worker: they are copied before they change, with the room reserved for them (see
    // expectMore), so that a big listing still grows them only once.
    if (checkpoints_.use_count() != 1) {
        auto copy = std::make_shared<std::vector<Checkpoint>>();
        copy->reserve(checkpoints_->capacity());
        copy->assign(checkpoints_->begin(), checkpoints_->end());
        checkpoints_ = std::move(copy);
    }
    return *checkpoints_;
}

void LineIndex::lineEnd(std::int64_t lfOffset)
{
    ++lfCount_;
    lastLineStart_ = lfOffset + 1;
    const Checkpoint& last = cps().back();
    if (lfCount_ - last.line >= kCheckpointLines || lastLineStart_ - last.offset >= kCheckpointBytes)
        own().push_back({lfCount_, lastLineStart_});
}

// Counts the LFs of one 64-byte chunk at file offset base, given as a mask. Most chunks only add
// to the count; the few that reach a checkpoint are walked LF by LF.
inline __attribute__((always_inline)) void LineIndex::addLineEnds(std::uint64_t mask, std::int64_t base)
{
    if (mask == 0)
        return;
    const Checkpoint& last = cps().back();
    const std::int64_t lastStart = base + (63 - __builtin_clzll(mask)) + 1;
    const int count = bitCount(mask);
    if (lfCount_ + count - last.line < kCheckpointLines && lastStart - last.offset < kCheckpointBytes) {
        lfCount_ += count;
        lastLineStart_ = lastStart;
        return;
    }
    for (; mask != 0; mask &= mask - 1)
        lineEnd(base + __builtin_ctzll(mask));
}

#if defined(__x86_64__)
std::size_t LineIndex::scanChunksSse2(const char* data, std::size_t size)
{
    const __m128i lf = _mm_set1_epi8('\n');
    const auto mask16 = [&](std::size_t at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf))));
    };
    std::size_t i = 0;
    for (; i + 64 <= size; i += 64)
        addLineEnds(mask16(i) | mask16(i + 16) << 16 | mask16(i + 32) << 32 | mask16(i + 48) << 48,
                    end_ + static_cast<std::int64_t>(i));
    return i;
}

__attribute__((target("avx2"))) std::size_t LineIndex::scanChunksAvx2(const char* data, std::size_t size)
{
    const __m256i lf = _mm256_set1_epi8('\n');
    std::size_t i = 0;
    for (; i + 64 <= size; i += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32));
        const auto lowMask = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, lf)));
        const auto highMask = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, lf)));
        addLineEnds(lowMask | static_cast<std::uint64_t>(highMask) << 32, end_ + static_cast<std::int64_t>(i));
    }
    return i;
}
#endif

void LineIndex::appendWide(const char* data, std::size_t size)
{
    std::size_t i = 0;
    if (end_ % 2 == 1) {
        // The unit that the previous append ended inside of (none at a stretch's odd start).
        if (end_ > lastLineStart_ && ends_.unitIs(lastByte_, data[0], '\n'))
            lineEnd(end_);
        i = 1;
    }
    for (std::size_t at = ends_.find(data, i, size); at != LineEnds::npos; at = ends_.find(data, at + 2, size))
        lineEnd(end_ + static_cast<std::int64_t>(at) + 1);
    lastByte_ = data[size - 1];
    end_ += static_cast<std::int64_t>(size);
}

void LineIndex::append(const char* data, std::size_t size)
{
    if (size == 0)
        return;
    if (ends_.wide()) {
        appendWide(data, size);
        return;
    }
    lastByte_ = data[size - 1];
    std::size_t i = 0;
#if defined(__x86_64__)
    // 64 bytes at a time, with the widest compare the CPU has.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    i = avx2 ? scanChunksAvx2(data, size) : scanChunksSse2(data, size);
#endif
    const char* p = data + i;
    const char* const stop = data + size;
    while (p < stop) {
        const auto* found = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(stop - p)));
        if (!found)
            break;
        lineEnd(end_ + (found - data));
        p = found + 1;
    }
    end_ += static_cast<std::int64_t>(size);
}

std::int64_t LineIndex::lineStart(std::int64_t n, std::size_t checkpoint, ByteSource& source) const
{
    std::int64_t line = cps()[checkpoint].line;
    std::int64_t offset = cps()[checkpoint].offset;
    char buffer[kScanBlock];
    while (line < n && offset < end_) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(kScanBlock, end_ - offset));
        const std::size_t got = source.read(offset, buffer, want);
        if (got == 0)
            return -1;
        const char* p = buffer;
        const char* const stop = buffer + got;
        while (line < n && p < stop) {
            const std::size_t lf = ends_.find(buffer, static_cast<std::size_t>(p - buffer), got);
            if (lf == LineEnds::npos) {
                // A unit cut by the block's end is read again with the next block.
                p = stop - (got % ends_.width());
                break;
            }
            ++line;
            p = buffer + lf + ends_.width();
        }
        if (p == buffer)
            return -1; // no whole unit could be had
        offset += p - buffer;
    }
    return offset;
}

LineIndex LineIndex::tail(std::int64_t fromLine) const
{
    LineIndex part(first_, platform::Encoding::Ansi);
    part.end_ = end_;
    part.lfCount_ = lfCount_;
    part.lastLineStart_ = lastLineStart_;
    part.ends_ = ends_;
    part.lastByte_ = lastByte_;
    const auto after = std::upper_bound(cps().begin(), cps().end(), fromLine,
                                        [](std::int64_t value, const Checkpoint& c) { return value < c.line; });
    if (std::prev(after) == cps().begin())
        part.checkpoints_ = checkpoints_; // all of them: shared until either side appends
    else
        part.checkpoints_ = std::make_shared<std::vector<Checkpoint>>(std::prev(after), cps().end());
    return part;
}

LineIndex LineIndex::continuation() const
{
    LineIndex next = tail(lineCount());
    next.checkpoints_ = std::make_shared<std::vector<Checkpoint>>(1, cps().back());
    return next;
}

LineIndex::Piece LineIndex::piece(std::size_t& sent) const
{
    Piece p;
    p.checkpoints.assign(cps().begin() + static_cast<std::ptrdiff_t>(std::min(sent, cps().size())), cps().end());
    sent = cps().size();
    p.end = end_;
    p.lfCount = lfCount_;
    p.lastLineStart = lastLineStart_;
    p.lastByte = lastByte_;
    return p;
}

bool LineIndex::splice(const Piece& piece)
{
    if (piece.end < end_ || piece.lfCount < lfCount_ ||
        (!piece.checkpoints.empty() && piece.checkpoints.front().line <= cps().back().line))
        return false;
    if (!piece.checkpoints.empty())
        own().insert(own().end(), piece.checkpoints.begin(), piece.checkpoints.end());
    end_ = piece.end;
    lfCount_ = piece.lfCount;
    lastLineStart_ = piece.lastLineStart;
    lastByte_ = piece.lastByte;
    return true;
}

std::optional<std::int64_t> LineIndex::checkpointStart(std::int64_t n) const
{
    const auto at = std::lower_bound(cps().begin(), cps().end(), n,
                                     [](const Checkpoint& c, std::int64_t value) { return c.line < value; });
    if (at == cps().end() || at->line != n)
        return std::nullopt;
    return at->offset;
}

std::int64_t LineIndex::checkpointBefore(std::int64_t n) const
{
    const auto after = std::upper_bound(cps().begin(), cps().end(), n,
                                        [](std::int64_t value, const Checkpoint& c) { return value < c.line; });
    return after == cps().begin() ? after->offset : std::prev(after)->offset;
}

std::optional<LineIndex::LineStart> LineIndex::checkpointFrom(std::int64_t offset) const
{
    const auto at = std::lower_bound(cps().begin(), cps().end(), offset,
                                     [](const Checkpoint& c, std::int64_t value) { return c.offset < value; });
    if (at == cps().end())
        return std::nullopt;
    return LineStart{at->line, at->offset};
}

LineIndex::LineStart LineIndex::checkpointOf(std::int64_t n) const
{
    const auto after = std::upper_bound(cps().begin(), cps().end(), n,
                                        [](std::int64_t value, const Checkpoint& c) { return value < c.line; });
    const Checkpoint& c = after == cps().begin() ? *after : *std::prev(after);
    return {c.line, c.offset};
}

std::optional<LineIndex::LineStart> LineIndex::checkpointAfter(std::int64_t n) const
{
    const auto after = std::upper_bound(cps().begin(), cps().end(), n,
                                        [](std::int64_t value, const Checkpoint& c) { return value < c.line; });
    if (after == cps().end())
        return std::nullopt;
    return LineStart{after->line, after->offset};
}

std::optional<LineSpan> LineIndex::line(std::int64_t n, ByteSource& source) const
{
    const auto after = std::upper_bound(cps().begin(), cps().end(), n,
                                        [](std::int64_t value, const Checkpoint& c) { return value < c.line; });
    const auto checkpoint = static_cast<std::size_t>(after - cps().begin() - 1);
    LineSpan span;
    span.start = lineStart(n, checkpoint, source);
    if (span.start < 0)
        return std::nullopt;

    // The end: known from the next checkpoint when it starts line n + 1, else the next LF.
    std::int64_t stop = end_;
    bool terminated = false;
    const auto width = static_cast<std::int64_t>(ends_.width());
    if (after != cps().end() && after->line == n + 1) {
        stop = after->offset - width;
        terminated = true;
    } else if (n + 1 <= lfCount_) {
        const std::int64_t limit = after != cps().end() ? after->offset : end_;
        char buffer[kScanBlock];
        std::int64_t offset = span.start;
        stop = limit;
        while (offset < limit) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(kScanBlock, limit - offset));
            const std::size_t got = source.read(offset, buffer, want);
            if (got == 0)
                return std::nullopt;
            if (const std::size_t lf = ends_.find(buffer, 0, got); lf != LineEnds::npos) {
                stop = offset + static_cast<std::int64_t>(lf);
                terminated = true;
                break;
            }
            const std::size_t whole = got - got % ends_.width();
            if (whole == 0)
                return std::nullopt;
            offset += static_cast<std::int64_t>(whole);
        }
    }
    // Half of a UTF-16 unit at the end of the open last line is not shown until it is whole.
    if (!terminated && ends_.wide())
        stop -= (stop - span.start) % 2;
    // A CR before the LF is part of the line end; so is a CR at the end of the open last line,
    // which the writer is likely completing to CR LF.
    if ((terminated || stop >= end_ - (width - 1)) && stop - span.start >= width) {
        char c[2] = {};
        if (source.read(stop - width, c, ends_.width()) != ends_.width())
            return std::nullopt;
        if (ends_.is(c, '\r'))
            stop -= width;
    }
    span.stop = std::max(stop, span.start);
    return span;
}

} // namespace lines

namespace lines {

void LineIndex::expectMore(std::int64_t bytes, std::int64_t scanned, std::size_t added)
{
    if (bytes <= 0 || scanned <= 0)
        return;
    if (added == 0)
        return; // long lines: few checkpoints, grown as they come
    const double perByte = static_cast<double>(added) / static_cast<double>(scanned);
    const double projected = perByte * static_cast<double>(bytes) * 1.05;
    own().reserve(cps().size() + static_cast<std::size_t>(projected) + 64);
}

std::optional<std::int64_t> LineIndex::linesBefore(std::int64_t offset, ByteSource& source) const
{
    if (offset < cps().front().offset || offset > end_)
        return std::nullopt;
    // The last checkpoint at or before offset, then line ends counted up to it.
    auto after = std::upper_bound(cps().begin(), cps().end(), offset,
                                  [](std::int64_t value, const Checkpoint& c) { return value < c.offset; });
    const Checkpoint& c = *std::prev(after);
    std::int64_t line = c.line;
    std::int64_t at = c.offset;
    char buffer[kScanBlock];
    while (at < offset) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(kScanBlock, offset - at));
        const std::size_t got = source.read(at, buffer, want);
        const std::size_t whole = got - got % ends_.width();
        if (whole == 0)
            return std::nullopt;
        std::size_t from = 0;
        for (std::size_t lf = ends_.find(buffer, 0, whole); lf != LineEnds::npos; lf = ends_.find(buffer, from, whole)) {
            ++line;
            from = lf + ends_.width();
        }
        // offset must follow a line end (or be the first line's start).
        if (at + static_cast<std::int64_t>(whole) >= offset && at + static_cast<std::int64_t>(from) != offset)
            return std::nullopt;
        at += static_cast<std::int64_t>(whole);
    }
    return line;
}

} // namespace lines
