#pragma once
#include "TimeBuckets.h"
#include "lines/ListSnapshot.h"
#include "merge/TimeRecogniser.h"
#include "search/Pattern.h"
#include "search/RowMap.h"
#include "terminal/Escapes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace timeline {

// Where a count of a log's lines by time stands: the buckets of the lines counted, and what
// counting goes on from (the recogniser's form, the time an untimed line carries), at a line
// start. The open last line is never in it: it is counted again as it grows.
struct TimelineState {
    TimelineState(int classes, std::int64_t offsetSeconds, const merge::TimeContext& context)
        : buckets(classes, offsetSeconds), recogniser(context)
    {
    }
    TimeBuckets buckets;
    merge::TimeRecogniser recogniser;
    std::optional<std::int64_t> carried; // the time of the last timed line counted
    std::int64_t offset = -1;            // where the next line starts; -1: at the list's first byte
    std::int64_t line = 0;
};

// What counts a line, and which lines.
struct TimelineRules {
    // The highlight rules, in order: the first whose pattern matches a line gives its class
    // (its index + 1); a line none matches is of class 0.
    std::vector<search::Pattern> highlights;
    terminal::Escapes escapes = terminal::Escapes::Hidden;
    // With a filter on, its rows: only the lines they show are counted, and only those it has
    // decided (a time window alone decides every line). Null: every line.
    std::shared_ptr<const search::RowMap> shown;
};

struct TimelineOutcome {
    bool complete = false;
    TimeBuckets buckets;          // every line counted, the open last line too
    std::optional<TimelineState> state; // to go on from when lines are appended
};

// Counts the lines of a snapshot from state on, on whatever thread calls it: each line in the
// bucket of its time (a line without one carries the time of the line before it; lines before
// the first timed one are not counted) and its class. Reads the listed bytes in blocks of
// `block` bytes (tests make it small); stops, incomplete, soon after cancel is set.
// progress, when set, is given the buckets counted so far every few blocks. The block read
// at a time, with the room around it that aligned reads take, is most of what a count costs.
constexpr std::size_t kCountBlock = 512 * 1024;
TimelineOutcome countTimeline(const lines::ListSnapshot& snapshot, TimelineState state, const TimelineRules& rules,
                              const std::atomic<bool>& cancel, std::size_t block = kCountBlock,
                              const std::function<void(const TimeBuckets&)>& progress = {});

} // namespace timeline
