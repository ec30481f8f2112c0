#include "TimeLookup.h"

#include <algorithm>
#include <climits>

namespace merge {

std::optional<TimedLine> firstTimedLine(TimedLines& lines, std::int64_t reach)
{
    const std::int64_t stop = std::min(lines.lineCount(), reach);
    for (std::int64_t line = 0; line < stop; ++line)
        if (const auto t = lines.timeOf(line))
            return TimedLine {line, *t};
    return {};
}

std::optional<TimedLine> lastTimedLine(TimedLines& lines, std::int64_t reach)
{
    const std::int64_t count = lines.lineCount();
    const std::int64_t stop = std::max<std::int64_t>(0, count - reach);
    for (std::int64_t line = count - 1; line >= stop; --line)
        if (const auto t = lines.timeOf(line))
            return TimedLine {line, *t};
    return {};
}

Lookup searchAtOrAfter(TimedLines& lines, std::int64_t micros, std::int64_t checkBefore)
{
    Lookup out;
    const std::int64_t count = lines.lineCount();
    // Lines [lo, hi) are undecided. Timed lines before lo are earlier than the time; found is
    // the first timed line known to be at or after it, and lines [hi, found) have no time.
    std::int64_t lo = 0;
    std::int64_t hi = count;
    std::int64_t found = count;
    // The latest time read before lo and the earliest read from hi on, to check the order by.
    std::optional<std::int64_t> below;
    std::optional<std::int64_t> above;
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        // Untimed lines carry the time before them: the first timed line from mid on decides.
        std::int64_t line = mid;
        std::optional<std::int64_t> t;
        while (line < hi && !(t = lines.timeOf(line)))
            ++line;
        if (!t) {
            hi = mid;
            continue;
        }
        if ((below && *t < *below) || (above && *t > *above))
            out.outOfOrder = true;
        if (*t >= micros) {
            found = line;
            above = t;
            hi = mid;
        } else {
            below = t;
            lo = line + 1;
        }
    }
    if (found < count)
        out.line = found;
    // The lines just before it must be earlier, in order; where a late line sits among them,
    // an earlier line may be at or after the time.
    std::int64_t next = out.line && above ? *above : INT64_MAX; // the time of the timed line after
    const std::int64_t stop = std::max<std::int64_t>(0, found - checkBefore);
    for (std::int64_t line = found - 1; line >= stop && !out.outOfOrder; --line) {
        const auto t = lines.timeOf(line);
        if (!t)
            continue;
        if (*t >= micros || *t > next)
            out.outOfOrder = true;
        next = *t;
    }
    // A log that ends earlier than it starts (two logs one after the other, say).
    const auto first = firstTimedLine(lines, checkBefore);
    const auto last = lastTimedLine(lines, checkBefore);
    if (first && last && first->micros > last->micros)
        out.outOfOrder = true;
    return out;
}

Scan scanAtOrAfter(TimedLines& lines, std::int64_t micros, const std::atomic<bool>& cancel)
{
    constexpr std::int64_t kCancelEvery = 4096;
    Scan out;
    const std::int64_t count = lines.lineCount();
    for (std::int64_t line = 0; line < count; ++line) {
        if (line % kCancelEvery == 0 && cancel.load(std::memory_order_relaxed)) {
            out.cancelled = true;
            return out;
        }
        const auto t = lines.timeOf(line);
        if (t && *t >= micros) {
            out.line = line;
            return out;
        }
    }
    return out;
}

} // namespace merge
