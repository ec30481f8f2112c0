/*
 * Searches a file backwards from an offset, block by block, for line ends. Both searches cut their
 * blocks to whole code units, stop at the floor or the byte limit, and give none if a read comes
 * back short. One counts line ends to find where the last lines start; the other stops at the
 * first line end it meets.
 */
#include "BackwardLines.h"

#include "ByteBuffer.h"
#include "platform/FileAccess.h"

#include <algorithm>

namespace lines {

std::optional<std::int64_t> BackwardLines::startOfLast(const platform::ReadOnlyFile& file, const LineEnds& ends,
                                                       std::int64_t floor, std::int64_t offset, std::int64_t lines,
                                                       std::int64_t maxBytes, std::size_t block)
{
    if (offset <= floor)
        return floor;
    if (lines <= 0)
        return offset;
    const auto width = static_cast<std::int64_t>(ends.width());
    // Whole code units, and at least one: for two-byte units, 5 becomes 4 and 1 becomes 2.
    block = std::max<std::size_t>(block - block % ends.width(), ends.width());
    const std::int64_t stop = std::max(floor, offset - maxBytes);
    ByteBuffer bytes;
    // A line end as the very last unit ends the last line; it starts none.
    std::int64_t found = 0;            // line ends seen before the last line's end
    std::int64_t earliest = -1;        // start of the earliest whole line seen
    std::int64_t at = offset;          // [at, offset) has been scanned
    bool lastUnitSeen = false;
    while (at > stop) {
        std::int64_t begin = std::max(stop, at - static_cast<std::int64_t>(block));
        begin += begin % width; // whole code units: UTF-16 ones start at even offsets
        // Rounding up may leave nothing to read: with two-byte units, stop 7 and at 8 give begin
        // 8. Stepping back one unit keeps the loop moving.
        if (begin >= at)
            begin = at - width;
        const auto size = static_cast<std::size_t>(at - begin);
        bytes.resize(size);
        if (file.readAt(begin, bytes.data(), size) != size)
            return std::nullopt; // the file shrank under the read
        std::size_t end = size;
        // Only the first block read holds the range's last unit, so this is done once.
        if (!lastUnitSeen) {
            lastUnitSeen = true;
            if (ends.endsWithOne(bytes.data(), end))
                end -= ends.width();
        }
        while (end > 0) {
            const std::size_t lf = ends.findLast(bytes.data(), end);
            if (lf == LineEnds::npos)
                break;
            const std::int64_t start = begin + static_cast<std::int64_t>(lf) + width;
            if (++found == lines)
                return start;
            earliest = start;
            end = lf;
        }
        at = begin;
    }
    // All of the range was scanned and held too few line ends, so the wanted lines begin at floor.
    if (at <= floor)
        return floor;
    // The byte limit was reached first; the text before this start may be part of a cut line.
    if (earliest >= 0)
        return earliest;
    return std::nullopt;
}

std::optional<std::int64_t> BackwardLines::endOfLastWhole(const platform::ReadOnlyFile& file, const LineEnds& ends,
                                                          std::int64_t floor, std::int64_t offset, std::int64_t maxBytes,
                                                          std::size_t block)
{
    const auto width = static_cast<std::int64_t>(ends.width());
    block = std::max<std::size_t>(block - block % ends.width(), ends.width());
    const std::int64_t stop = std::max(floor, offset - maxBytes);
    ByteBuffer bytes;
    // Fewer bytes than one code unit cannot hold a line end.
    for (std::int64_t at = offset; at - stop >= width;) {
        std::int64_t begin = std::max(stop, at - static_cast<std::int64_t>(block));
        begin += begin % width;
        // Nothing is left after rounding, so the search ends with none.
        if (begin >= at)
            break;
        const auto size = static_cast<std::size_t>(at - begin);
        bytes.resize(size);
        if (file.readAt(begin, bytes.data(), size) != size)
            return std::nullopt;
        const std::size_t lf = ends.findLast(bytes.data(), size - size % ends.width());
        // In "ab\ncd" from offset 5, the line end at 2 gives 3.
        if (lf != LineEnds::npos)
            return begin + static_cast<std::int64_t>(lf) + width;
        at = begin;
    }
    return std::nullopt;
}

} // namespace lines
