#pragma once
#include "RuleBins.h"
#include "search/FileSearch.h"
#include "search/Pattern.h"
#include "search/RowMap.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace overview {

struct RuleScanOutcome {
    bool complete = false; // every rule was searched to the stretch's end
    // Where the last line of the list starts, to go on from when bytes are appended.
    std::int64_t tailOffset = 0;
    std::int64_t tailLine = 0;
};

// Searches range for the patterns (those that cannot match are left out) in one pass and calls
// found(line, rule) for each line, in order, with the first rule that matches it, as the list
// colours it. Stops between blocks once cancel is set.
RuleScanOutcome scanRules(const std::vector<search::Pattern>& patterns, const lines::ListSnapshot& snapshot,
                          const search::SearchRange& range, terminal::Escapes escapes,
                          const std::atomic<bool>& cancel, const std::function<void(std::int64_t line, int rule)>& found,
                          std::size_t block = search::FileSearch::kBlock);

// What a count of the rules' lines needs: the rules, the list's bytes from a line on, and the
// rows to count them in.
struct CountRequest {
    std::vector<search::Pattern> patterns;
    lines::ListSnapshot snapshot;
    terminal::Escapes escapes = terminal::Escapes::Hidden;
    std::int64_t lines = 0;    // the list's lines
    std::int64_t fromLine = 0; // lines before it are not counted
    search::SearchRange range; // starts at or before fromLine
    // With a filter: a copy of its rows, lines counted at their rows and from fromRow on only;
    // null: every line is its own row.
    std::shared_ptr<const search::RowMap> rows;
    std::int64_t fromRow = 0;
    std::size_t block = search::FileSearch::kBlock;
    // A range longer than this is counted in pieces of at least this many bytes on up to
    // `threads` threads (the index tells where each piece starts and its line number).
    std::int64_t splitBytes = std::int64_t{32} << 20;
    int threads = countThreads();

    // The threads a count may use: half the processors this process may run on (the index and
    // the window want the rest), at most four, at least one.
    static int countThreads();
};

struct RuleCount {
    RuleScanOutcome scan;
    RuleBins bins; // the counts of the rows from the request's first on, zero before
};

// Counts the request's rules' lines by bin, on whatever thread calls it.
RuleCount countRules(const CountRequest& request, const std::atomic<bool>& cancel);

// The count that carries bins on over a grown list: it starts at the first row of the bin that
// holds the list's last line, whose counts are dropped when it ends, as that line may have grown.
// index: the list's; tailLine: the last line counted.
CountRequest resumeRequest(const RuleBins& bins, const lines::LineIndex& index, std::int64_t tailLine);

// Takes a count's bins into the bins it carries on (see resumeRequest).
void takeCount(RuleBins& bins, const RuleBins& counted, std::int64_t fromRow);

// A count that follows a stretch while a worker indexes it, round by round over the index's
// snapshots, by the line numbers the finished list will have: when the index becomes the list,
// its bins are taken as counted and only the lines after `line` are counted then.
struct IndexedCount {
    std::shared_ptr<lines::ListedBytes> bytes; // the listing the index builds; null: none yet
    RuleBins bins;
    std::int64_t line = 0;   // every line before it is counted
    std::int64_t offset = 0; // where that line starts
    std::int64_t end = -1;   // the end of the last snapshot a round was made for
};

// The next round over snapshot, of the same listing as count (or the first): the whole lines
// past those counted, the line left open at its end left to a later round. None when it holds
// no more whole lines. The caller sets the patterns and escapes.
std::optional<CountRequest> nextRound(IndexedCount& count, lines::ListSnapshot snapshot);
// Takes the bins of a round, counted over the range its request gave.
void takeRound(IndexedCount& count, const search::SearchRange& round, const RuleCount& counted);

} // namespace overview
