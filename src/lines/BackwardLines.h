#pragma once
#include "LineEnds.h"

#include <cstdint>
#include <optional>

namespace platform {
class ReadOnlyFile;
}

namespace lines {

// Finds where the last lines before an offset start by reading the file backwards from it in
// blocks: what shows the end of a log before the rest of it is indexed.
struct BackwardLines {
    static constexpr std::size_t kBlock = 64 * 1024;

    // The start of the first of the last `lines` lines of [floor, offset): the line that holds
    // the byte before offset counts as the last (open or ended). floor when [floor, offset)
    // holds no more lines. At most maxBytes before offset are read: when they hold fewer lines,
    // the start of the earliest whole line found; none when they hold no line start at all.
    // None also when the file turns out shorter than offset while it is read. In UTF-16 text
    // code units start at even offsets, as the line index has them.
    static std::optional<std::int64_t> startOfLast(const platform::ReadOnlyFile& file, const LineEnds& ends,
                                                   std::int64_t floor, std::int64_t offset, std::int64_t lines,
                                                   std::int64_t maxBytes, std::size_t block = kBlock);
    // Just past the last line end of [floor, offset), looking at most maxBytes back; none
    // when there is none there (or the file turns out shorter than offset).
    static std::optional<std::int64_t> endOfLastWhole(const platform::ReadOnlyFile& file, const LineEnds& ends,
                                                      std::int64_t floor, std::int64_t offset, std::int64_t maxBytes,
                                                      std::size_t block = kBlock);
};

} // namespace lines
