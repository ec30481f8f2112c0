#pragma once
#include <atomic>
#include <cstdint>
#include <optional>

namespace merge {

// Lines with a time each, or none: one log, or a merged view of several. A line without a time
// belongs to the line before it and carries its time; lines before the first timed line carry
// none and are before any time. Times are microseconds since the Unix epoch, UTC.
class TimedLines {
public:
    virtual ~TimedLines() = default;
    virtual std::int64_t lineCount() const = 0;
    // The time of line (0 <= line < lineCount()) as found in it; none when it has none.
    virtual std::optional<std::int64_t> timeOf(std::int64_t line) = 0;
};

struct TimedLine {
    std::int64_t line;
    std::int64_t micros;
};

// The first and the last timed line, each looked for among at most `reach` lines from its end of
// the log (a log whose ends hold no time within it has none to show).
std::optional<TimedLine> firstTimedLine(TimedLines& lines, std::int64_t reach);
std::optional<TimedLine> lastTimedLine(TimedLines& lines, std::int64_t reach);

struct Lookup {
    // The first line at or after the time; none when no line is.
    std::optional<std::int64_t> line;
    // The times read on the way did not run in order, so line may be wrong: only a scan tells.
    bool outOfOrder = false;
};

// The first line at or after a time, by a binary search over the timed lines, reading about
// log2(lines) of them (and the untimed lines after each up to the next timed one). The times it
// reads must not go backwards from line to line: those of every line it reads, of the
// `checkBefore` lines in front of the line it finds (which must all be earlier than the time),
// and of the first and last timed lines within `checkBefore` lines of the ends. Where they do,
// it says so.
Lookup searchAtOrAfter(TimedLines& lines, std::int64_t micros, std::int64_t checkBefore = 256);

struct Scan {
    std::optional<std::int64_t> line;
    bool cancelled = false;
};

// The first line at or after a time, reading every line from the first on until one is; for
// times that do not run in order. Stops, cancelled, soon after cancel is set.
Scan scanAtOrAfter(TimedLines& lines, std::int64_t micros, const std::atomic<bool>& cancel);

} // namespace merge
