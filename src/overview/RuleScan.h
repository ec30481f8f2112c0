#pragma once
#include "search/FileSearch.h"
#include "search/Pattern.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace overview {

// The lines of a stretch of the list that each highlight rule colours, found on a worker: the
// rules are searched together in one pass over the stretch, and a line goes to the first rule
// that matches it, as the list colours it.
struct RuleLines {
    int rule = 0;
    std::vector<std::int64_t> lines; // ascending
};

struct RuleScanOutcome {
    bool complete = false; // every rule was searched to the stretch's end
    // Where the last line of the list starts, to go on from when bytes are appended.
    std::int64_t tailOffset = 0;
    std::int64_t tailLine = 0;
};

// Searches range for the patterns (those that cannot match are left out) and reports each
// rule's lines, rule by rule, once the stretch is searched. Stops between blocks once cancel is set.
RuleScanOutcome scanRules(const std::vector<search::Pattern>& patterns, const lines::ListSnapshot& snapshot,
                          const search::SearchRange& range, terminal::Escapes escapes,
                          const std::atomic<bool>& cancel, const std::function<void(RuleLines&&)>& report,
                          std::size_t block = search::FileSearch::kBlock);

} // namespace overview
