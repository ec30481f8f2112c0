#pragma once
#include "TimeLookup.h"
#include "TimeRecogniser.h"
#include "lines/BlockCache.h"
#include "lines/ListSnapshot.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace merge {

// The times of the lines of one listed log, as a snapshot of its list gives them: read through
// a cache of its own, so one may serve each thread (the window's for a binary search, a worker
// for a scan). A line whose listed bytes are gone has no time. Lines read one after the other
// are read in chunks, in one pass over their bytes. In UTF-16 text the times are read from
// the ASCII characters.
class ListedTimes : public TimedLines {
public:
    // A line's time is looked for in its first kTimeReach bytes.
    static constexpr std::size_t kTimeReach = 256;

    ListedTimes(lines::ListSnapshot snapshot, const TimeContext& context);

    std::int64_t lineCount() const override { return snapshot_.index.lineCount(); }
    std::optional<std::int64_t> timeOf(std::int64_t line) override;
    TimeRecogniser::State recogniserState() const { return recogniser_.state(); }
    // The lines from now on are timed as they would be after lines that left the recogniser so.
    void setRecogniserState(TimeRecogniser::State state) { recogniser_.setState(state); }

private:
    // Makes the chunk hold listed bytes from offset on; how many it could.
    std::size_t fill(std::int64_t offset);
    // The first bytes of the line that starts at start, and where the line after it starts when
    // the chunk shows it (-1 otherwise: a long line, the last one, bytes gone). None when the
    // line's bytes cannot be had.
    std::optional<std::string_view> head(std::int64_t start, std::int64_t& next);

    lines::ListSnapshot snapshot_;
    lines::BlockCache cache_;
    TimeRecogniser recogniser_;
    std::vector<char> chunk_;
    std::string ascii_; // a UTF-16 line's head as ASCII, for the recogniser
    std::int64_t chunkStart_ = 0;
    std::size_t chunkSize_ = 0;
    std::int64_t nextLine_ = -1; // the line after the one last read, which starts at nextStart_
    std::int64_t nextStart_ = 0;
};

} // namespace merge
