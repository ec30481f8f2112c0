#include "RuleScan.h"

#include "search/Matcher.h"

namespace overview {

RuleScanOutcome scanRules(const std::vector<search::Pattern>& patterns, const lines::ListSnapshot& snapshot,
                          const search::SearchRange& range, terminal::Escapes escapes,
                          const std::atomic<bool>& cancel, const std::function<void(RuleLines&&)>& report,
                          std::size_t block)
{
    RuleScanOutcome outcome;
    std::vector<search::Pattern> usable;
    std::vector<RuleLines> found; // the lines of each usable rule
    for (std::size_t i = 0; i < patterns.size(); ++i)
        if (search::Matcher(patterns[i]).usable()) {
            usable.push_back(patterns[i]);
            found.push_back({static_cast<int>(i), {}});
        }
    if (usable.empty()) {
        // Nothing to search: the stretch counts as searched, its last line still open.
        outcome.tailOffset = range.from;
        outcome.tailLine = range.line;
        outcome.complete = true;
        return outcome;
    }
    // One pass for all of them: each line found comes with the first rule that matches it.
    search::FileSearch search(usable, snapshot, {range}, block, escapes);
    const search::FileSearch::Outcome o = search.run(cancel, [&found](search::FileSearch::Progress&& p) {
        for (std::size_t k = 0; k < p.lines.size(); ++k)
            found[static_cast<std::size_t>(p.rules[k])].lines.push_back(p.lines[k]);
    });
    if (!o.complete)
        return outcome;
    outcome.tailOffset = o.tailOffset;
    outcome.tailLine = o.tailLine;
    for (RuleLines& lines : found)
        report(std::move(lines));
    outcome.complete = true;
    return outcome;
}

} // namespace overview
