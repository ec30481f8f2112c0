#include "RuleScan.h"

#include "search/Matcher.h"

#include <algorithm>
#include <iterator>

namespace overview {

RuleScanOutcome scanRules(const std::vector<search::Pattern>& patterns, const lines::ListSnapshot& snapshot,
                          const search::SearchRange& range, terminal::Escapes escapes,
                          const std::atomic<bool>& cancel, const std::function<void(RuleLines&&)>& report,
                          std::size_t block)
{
    RuleScanOutcome outcome;
    std::vector<std::int64_t> taken; // lines an earlier rule colours
    bool searched = false;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        if (!search::Matcher(patterns[i]).usable())
            continue;
        std::vector<std::int64_t> found;
        search::FileSearch search(patterns[i], snapshot, {range}, block, escapes);
        const search::FileSearch::Outcome o = search.run(cancel, [&found](search::FileSearch::Progress&& p) {
            found.insert(found.end(), p.lines.begin(), p.lines.end());
        });
        if (!o.complete)
            return outcome;
        searched = true;
        outcome.tailOffset = o.tailOffset;
        outcome.tailLine = o.tailLine;
        RuleLines mine{static_cast<int>(i), {}};
        std::set_difference(found.begin(), found.end(), taken.begin(), taken.end(), std::back_inserter(mine.lines));
        std::vector<std::int64_t> merged;
        merged.reserve(taken.size() + mine.lines.size());
        std::merge(taken.begin(), taken.end(), mine.lines.begin(), mine.lines.end(), std::back_inserter(merged));
        taken.swap(merged);
        report(std::move(mine));
    }
    if (!searched) {
        // Nothing to search: the stretch counts as searched, its last line still open.
        outcome.tailOffset = range.from;
        outcome.tailLine = range.line;
    }
    outcome.complete = true;
    return outcome;
}

} // namespace overview
