/*
 * Keeps ascending line numbers in chunks, each a 64-bit base with 32-bit offsets from it. Lines
 * are added and erased only at the back, so the before counts of earlier chunks stay right, and
 * lookups use them to turn a place in a chunk into an index.
 */
#include "LineSet.h"

#include <algorithm>
#include <limits>

namespace search {

void LineSet::append(std::int64_t line)
{
    // A chunk's base is its first line, so its first offset is 0. size() is read before the chunk
    // is added and so counts only the lines in front.
    if (chunks_.empty() || line - chunks_.back().base > std::numeric_limits<std::uint32_t>::max())
        chunks_.push_back({line, size(), {}});
    Chunk& c = chunks_.back();
    c.lines.push_back(static_cast<std::uint32_t>(line - c.base));
}

void LineSet::eraseFrom(std::int64_t line)
{
    while (!chunks_.empty()) {
        Chunk& c = chunks_.back();
        if (line <= c.base) {
            chunks_.pop_back();
            continue;
        }
        // The difference may exceed 32 bits; narrowed, it could erase lines that come before line.
        const auto cut = std::lower_bound(c.lines.begin(), c.lines.end(), static_cast<std::uint64_t>(line - c.base),
                                          [](std::uint32_t a, std::uint64_t b) { return a < b; });
        c.lines.erase(cut, c.lines.end());
        if (c.lines.empty())
            chunks_.pop_back();
        return;
    }
}

std::size_t LineSet::size() const
{
    return chunks_.empty() ? 0 : chunks_.back().before + chunks_.back().lines.size();
}

std::int64_t LineSet::at(std::size_t index) const
{
    // Finds the last chunk whose before is not above index, which must be below size(). With
    // before counts 0 and 5, index 5 is the second chunk's first line.
    const auto it = std::upper_bound(chunks_.begin(), chunks_.end(), index,
                                     [](std::size_t i, const Chunk& c) { return i < c.before; });
    const Chunk& c = *std::prev(it);
    return c.base + c.lines[index - c.before];
}

std::size_t LineSet::lowerBound(std::int64_t line) const
{
    for (const Chunk& c : chunks_) {
        if (line - c.base > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
            continue;
        if (line <= c.base)
            return c.before;
        const auto it = std::lower_bound(c.lines.begin(), c.lines.end(), static_cast<std::uint64_t>(line - c.base),
                                         [](std::uint32_t a, std::uint64_t b) { return a < b; });
        // If all offsets here are smaller, the next chunk's base is already above line, and its
        // before is the answer.
        if (it != c.lines.end())
            return c.before + static_cast<std::size_t>(it - c.lines.begin());
    }
    return size();
}

std::size_t LineSet::memoryBytes() const
{
    std::size_t bytes = sizeof *this + chunks_.capacity() * sizeof(Chunk);
    for (const Chunk& c : chunks_)
        bytes += c.lines.capacity() * sizeof(std::uint32_t);
    return bytes;
}

} // namespace search
