#pragma once
#include "LogKeys.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace merge {

// The smallest time: the key of the lines before a log's first line with a time.
inline constexpr std::int64_t EarliestTime = INT64_MIN;

// Where a merged row comes from: a line of one log, in that log's own numbering.
struct RowSource {
    int log;
    std::int64_t line;
    bool operator==(const RowSource&) const = default;
};

// Merged rows inserted by one append, in the order after it: count rows from first on.
struct RowRange {
    std::int64_t first;
    std::int64_t count;
    bool operator==(const RowRange&) const = default;
};

// What one append did to the merged order. The appended lines of one log land in one or more
// runs between the other logs' lines (a log that lags behind the others lands before rows
// already shown); every row not in a range keeps its order. A big append into logs that
// interleave finely makes many runs: a view that only keeps its place can instead keep its top
// row's (log, line) and ask rowOf after the append.
struct Insertion {
    std::vector<RowRange> ranges; // ascending
    std::int64_t inserted() const;
    // The row, after the append, of the row that was `oldRow` before it. An inserted run that
    // takes an old row's place goes in front of it.
    std::int64_t shifted(std::int64_t oldRow) const;
};

// One view of several logs ordered by time. Each log is a sequence of lines in its own order,
// each with a time or none. The order rests on one key per line:
//   - a line without a time carries the time of the line before it (a stack trace stays whole);
//     lines before a log's first timed line carry EarliestTime, so they come first;
//   - a log's times may go backwards (a late line with an earlier time); a log's own order never
//     changes, so a line's key is the largest time carried so far in its log. A late line so
//     goes right after the line it followed, not back among earlier lines.
// Keys never decrease within a log, and the merged order is the stable order by
// (key, log, line): equal keys go in log (tab) order, then in each log's own order.
//
// Held: the keys (LogKeys: 4 bytes per line where a block of them spans less than 71 minutes,
// else 8) and
// every `Stride`-th row's position in each log (8 * logs / Stride bytes per merged row). A row is
// found from the position before it by merging at most Stride - 1 rows; a line's row by one
// binary search per log. An append rebuilds the positions only from its first inserted row on.
class MergedOrder {
public:
    static constexpr std::int64_t Stride = 64;

    explicit MergedOrder(int logs);
    ~MergedOrder();
    MergedOrder(MergedOrder&&) noexcept;
    MergedOrder& operator=(MergedOrder&&) noexcept;

    // The order of logs whose keys are made already (on a worker: it walks every row once);
    // none when cancel was set before it was done.
    static std::optional<MergedOrder> fromKeys(std::vector<LogKeys> keys, const std::atomic<bool>* cancel = nullptr);

    int logs() const { return static_cast<int>(keys_.size()); }
    // A log's keys, to be shared with a worker that builds a new order from them.
    const LogKeys& keys(int log) const { return keys_.at(static_cast<std::size_t>(log)); }
    // Lines added at the end of log, one time (or none) each, in the log's own order.
    Insertion append(int log, std::span<const std::optional<std::int64_t>> times);
    // The log was listed again (rotated, truncated): its lines leave the merge, which keeps the
    // other logs' lines; its new lines come with append. Returns the first row that changed.
    std::int64_t relist(int log);

    std::int64_t rowCount() const { return rows_; }
    std::int64_t lineCount(int log) const;
    // The key the order gives a line (see above).
    std::int64_t keyOf(int log, std::int64_t line) const;
    // row in [0, rowCount()).
    RowSource at(std::int64_t row) const;
    // The row of a line, or -1 when the log has no such line.
    std::int64_t rowOf(int log, std::int64_t line) const { return rowIn(keys_, log, line); }
    // The same from the logs' keys alone (shared copies of an order's, on a worker).
    static std::int64_t rowIn(const std::vector<LogKeys>& keys, int log, std::int64_t line);

    std::size_t memoryBytes() const;

private:
    class Walk;
    void checkLog(int log) const;
    void rebuildFrom(std::int64_t row);
    // Every mark, walked in pieces side by side; stops, and says false, once cancel is set.
    bool buildMarks(const std::atomic<bool>* cancel);

    std::vector<LogKeys> keys_;
    std::vector<std::optional<std::int64_t>> latest_; // each log's largest time so far
    std::vector<std::int64_t> marks_; // row m * Stride starts at marks_[m * logs + log] in each log
    std::int64_t rows_ = 0;
};

} // namespace merge
