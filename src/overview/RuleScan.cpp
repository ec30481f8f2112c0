#include "RuleScan.h"

#include "search/Matcher.h"

#include <optional>
#include <thread>

namespace overview {

RuleScanOutcome scanRules(const std::vector<search::Pattern>& patterns, const lines::ListSnapshot& snapshot,
                          const search::SearchRange& range, terminal::Escapes escapes,
                          const std::atomic<bool>& cancel, const std::function<void(std::int64_t line, int rule)>& found,
                          std::size_t block)
{
    RuleScanOutcome outcome;
    std::vector<search::Pattern> usable;
    std::vector<int> ruleOf; // the rule of each usable pattern
    for (std::size_t i = 0; i < patterns.size(); ++i)
        if (search::Matcher(patterns[i]).usable()) {
            usable.push_back(patterns[i]);
            ruleOf.push_back(static_cast<int>(i));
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
    const search::FileSearch::Outcome o = search.run(cancel, [&](search::FileSearch::Progress&& p) {
        for (std::size_t k = 0; k < p.lines.size(); ++k)
            found(p.lines[k], ruleOf[static_cast<std::size_t>(p.rules[k])]);
    });
    if (!o.complete)
        return outcome;
    outcome.tailOffset = o.tailOffset;
    outcome.tailLine = o.tailLine;
    outcome.complete = true;
    return outcome;
}

namespace {

// Counts range of the request into bins.
RuleScanOutcome countRange(const CountRequest& r, const search::SearchRange& range, const std::atomic<bool>& cancel,
                           RuleBins& bins)
{
    const search::RowMap* map = r.rows.get();
    return scanRules(r.patterns, r.snapshot, range, r.escapes, cancel,
                     [&](std::int64_t line, int rule) {
                         if (line < r.fromLine)
                             return;
                         const std::int64_t row = map ? map->rowOf(line, r.lines) : line;
                         if (row >= r.fromRow && row < bins.rows())
                             bins.add(row, rule);
                     },
                     r.block);
}

} // namespace

RuleCount countRules(const CountRequest& r, const std::atomic<bool>& cancel)
{
    RuleCount out;
    out.bins = RuleBins(static_cast<int>(r.patterns.size()));
    out.bins.grow(r.rows ? r.rows->rowCount(r.lines) : r.lines);
    const lines::LineIndex& index = r.snapshot.index;
    const std::optional<lines::LineIndex::LineStart> middle =
        r.range.to - r.range.from > r.splitBytes && std::thread::hardware_concurrency() > 1
            ? index.checkpointFrom(r.range.from + (r.range.to - r.range.from) / 2)
            : std::nullopt;
    if (!middle || middle->offset <= r.range.from || middle->offset >= r.range.to) {
        out.scan = countRange(r, r.range, cancel, out.bins);
        return out;
    }
    // The first half on a thread of its own, up to where the second starts.
    RuleBins first = out.bins;
    RuleScanOutcome firstScan;
    std::thread worker([&] {
        firstScan = countRange(r, {r.range.from, r.range.line, middle->offset, middle->line}, cancel, first);
    });
    out.scan = countRange(r, {middle->offset, middle->line, r.range.to, r.range.toLine}, cancel, out.bins);
    worker.join();
    out.scan.complete = out.scan.complete && firstScan.complete;
    out.bins.add(first);
    return out;
}

CountRequest resumeRequest(const RuleBins& bins, const lines::LineIndex& index, std::int64_t tailLine)
{
    CountRequest r;
    r.fromLine = bins.firstRow(bins.binOf(std::min(tailLine, bins.rows())));
    r.fromRow = r.fromLine;
    const lines::LineIndex::LineStart start = index.checkpointOf(r.fromLine);
    r.range = {start.offset, start.line, index.end()};
    r.lines = index.lineCount();
    return r;
}

void takeCount(RuleBins& bins, const RuleBins& counted, std::int64_t fromRow)
{
    bins.truncate(fromRow);
    bins.add(counted);
}

} // namespace overview
