#pragma once
#include "TimeLookup.h"
#include "TimeRecogniser.h"
#include "lines/BlockCache.h"
#include "lines/ListSnapshot.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace merge {

// The times of the lines of one listed log, as a snapshot of its list gives them: read through
// a cache of its own, so one may serve each thread (the window's for a binary search, a worker
// for a scan). A line whose listed bytes are gone has no time. Lines read one after the other
// are timed a batch at a time: the lines a stretch of the file holds whole, read in place where
// the file maps (and checked against the listed digests once read, while they are at hand),
// else copied out. In UTF-16 text the times are read from the ASCII characters.
class ListedTimes : public TimedLines {
public:
    // A line's time is looked for in its first kTimeReach bytes.
    static constexpr std::size_t kTimeReach = 256;

    ListedTimes(lines::ListSnapshot snapshot, const TimeContext& context);

    std::int64_t lineCount() const override { return snapshot_.index.lineCount(); }
    std::optional<std::int64_t> timeOf(std::int64_t line) override;
    // The times of line and of lines after it (at most most of them, at least line's), as
    // microseconds or kNoTime, for reading many in a row; valid until the next call.
    static constexpr std::int64_t kNoTime = INT64_MIN;
    std::span<const std::int64_t> timesFrom(std::int64_t line, std::int64_t most);
    // How the recogniser stood after the line last timed.
    TimeRecogniser::State recogniserState() const { return state_; }
    // The lines from now on are timed as they would be after lines that left the recogniser so.
    void setRecogniserState(TimeRecogniser::State state);

private:
    // Makes the batch hold line (false when its bytes cannot be had).
    bool batched(std::int64_t line);
    TimeRecogniser::State stateAfter(std::size_t k) const; // line k of the batch
    // Times line, which starts at start, and when it is the line after the batch before, as
    // many lines after it as come whole with it.
    void timeBatch(std::int64_t line, std::int64_t start, bool onwards);
    // The batch from the file's mapping: the lines of one encoding whose ends come before the
    // end of the block after start's; false (and nothing timed) when those bytes are not the
    // listed ones or the first line does not end there.
    bool timeMapped(std::int64_t start);
    // The batch of one line, from copied bytes.
    void timeCopied(std::int64_t start);
    // Adds a line's time to the batch, and how it left the recogniser when that changed.
    void keep(std::optional<std::int64_t> time);
    void clearBatch();

    // What the recogniser reads of a line of length bytes at p: its first kTimeReach characters,
    // as ASCII.
    std::string_view headOf(const lines::LineEnds& ends, const char* p, std::size_t length);
    // Makes the chunk hold listed bytes from offset on; how many it could.
    std::size_t fill(std::int64_t offset);
    // The first bytes of the line that starts at start, and where the line after it starts when
    // the chunk shows it (-1 otherwise: a long line, the last one, bytes gone). None when the
    // line's bytes cannot be had.
    std::optional<std::string_view> head(std::int64_t start, std::int64_t& next);

    lines::ListSnapshot snapshot_;
    lines::BlockCache cache_;
    TimeRecogniser recogniser_;
    TimeRecogniser::State state_{}; // after the line last asked for
    // The batch: the times of its lines (kNoTime for none) and where the recogniser changed its
    // state after one of them (rarely: a log keeps its form and the place of its times).
    std::vector<std::int64_t> batch_;
    std::vector<std::pair<std::size_t, TimeRecogniser::State>> batchStates_;
    TimeRecogniser::State batchBegan_{};
    std::int64_t batchLine_ = -1; // the line batch_ begins with
    std::int64_t batchNext_ = -1; // where the line after the batch starts; -1 when not known
    std::vector<char> chunk_;
    std::string ascii_; // a UTF-16 line's head as ASCII, for the recogniser
    std::int64_t chunkStart_ = 0;
    std::size_t chunkSize_ = 0;
    bool chunkCut_ = false; // the bytes after the chunk could not be had
};

} // namespace merge
