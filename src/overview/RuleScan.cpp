/*
 * Finds the lines that highlight rules match and counts them by bin, splitting a long range among
 * threads. scanRules() does the search; countRules() turns each line found into a row and adds it
 * to the bins. Two ways of carrying a count on are built over these: resumeRequest() with
 * takeCount() recounts from the start of a bin, while nextRound() with takeRound() adds whole
 * lines only and so never recounts. In both, the request is made first, counted, and its result
 * taken only if the scan was complete.
 */
#include "RuleScan.h"

#include "search/Matcher.h"

#include <QThread>
#include <algorithm>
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
    // Leaving patterns out shifts positions, so ruleOf maps them back: if the second of three is
    // unusable, ruleOf is {0, 2} and a match of usable pattern 1 is reported as rule 2.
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
                         // The range starts at a checkpoint, which may lie before the first line
                         // wanted.
                         if (line < r.fromLine)
                             return;
                         const std::int64_t row = map ? map->rowOf(line, r.lines) : line;
                         // Also drops lines the filter hides, whose row is negative, and rows past
                         // those the bins were sized for, which add() would not catch.
                         if (row >= r.fromRow && row < bins.rows())
                             bins.add(row, rule);
                     },
                     r.block);
}

} // namespace

int CountRequest::countThreads()
{
    // Worked out once for the process: 12 processors give 6, held to 4, and a single one gives 0,
    // raised to 1.
    static const int threads = std::clamp(QThread::idealThreadCount() / 2, 1, 4);
    return threads;
}

RuleCount countRules(const CountRequest& r, const std::atomic<bool>& cancel)
{
    RuleCount out;
    out.bins = RuleBins(static_cast<int>(r.patterns.size()));
    // Sized before the pieces are made, so each piece's copy has the same rows and width.
    out.bins.grow(r.rows ? r.rows->rowCount(r.lines) : r.lines);
    // Where the pieces start: checkpoints of the index, each past the one before.
    const lines::LineIndex& index = r.snapshot.index;
    const std::int64_t length = r.range.to - r.range.from;
    // With 4 threads and 32 MiB a piece, 100 MiB makes 3 pieces; anything under 32 MiB gives 0 and
    // stays whole.
    const std::int64_t pieces =
        std::min<std::int64_t>(std::max(1, r.threads), r.splitBytes > 0 ? length / r.splitBytes : 1);
    std::vector<search::SearchRange> ranges{{r.range.from, r.range.line, r.range.to, r.range.toLine}};
    for (std::int64_t k = 1; k < pieces; ++k) {
        // Aims at even cuts but takes the checkpoint the index offers. Two cuts that land on the
        // same one leave a piece fewer, not an empty piece.
        const std::optional<lines::LineIndex::LineStart> at = index.checkpointFrom(r.range.from + length * k / pieces);
        if (!at || at->offset <= ranges.back().from || at->offset >= r.range.to)
            continue;
        // The piece before ends exactly where this one starts, so no line is skipped or counted
        // twice.
        ranges.back().to = at->offset;
        ranges.back().toLine = at->line;
        ranges.push_back({at->offset, at->line, r.range.to, r.range.toLine});
    }
    if (ranges.size() == 1) {
        out.scan = countRange(r, r.range, cancel, out.bins);
        return out;
    }
    // Every piece but the last on a thread of its own, the last on this one; their bins added.
    std::vector<RuleBins> bins(ranges.size() - 1, out.bins);
    std::vector<RuleScanOutcome> scans(ranges.size() - 1);
    std::vector<std::thread> workers;
    // Each worker writes only its own slots of scans and bins, which are already at full size and
    // so do not move.
    for (std::size_t k = 0; k + 1 < ranges.size(); ++k)
        workers.emplace_back([&, k] { scans[k] = countRange(r, ranges[k], cancel, bins[k]); });
    // The last piece reaches the end of the range, so its tail is the tail of the whole count; the
    // others only add their bins and whether they completed.
    out.scan = countRange(r, ranges.back(), cancel, out.bins);
    for (std::size_t k = 0; k < workers.size(); ++k) {
        workers[k].join();
        out.scan.complete = out.scan.complete && scans[k].complete;
        out.bins.add(bins[k]);
    }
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
    // The old counts go first, as counted holds those rows anew. fromRow must be the first row of
    // a bin: truncate() drops the whole bin, and rows of it before fromRow would not be counted
    // again.
    bins.truncate(fromRow);
    bins.add(counted);
}

std::optional<CountRequest> nextRound(IndexedCount& count, lines::ListSnapshot snapshot)
{
    const lines::LineIndex& index = snapshot.index;
    if (!count.bytes) { // the first round: the stretch starts here
        count.bytes = snapshot.bytes;
        count.bins = RuleBins(count.bins.rules());
        count.line = 0;
        count.offset = index.first();
    }
    const std::int64_t endLine = index.lineCount() - (index.lastLineOpen() ? 1 : 0);
    const std::int64_t endOffset = index.lastLineOpen() ? index.lastLineStart() : index.end();
    // Noted even when no round follows, so that the poll passes over a snapshot that ends no later
    // than this one.
    count.end = snapshot.end;
    if (endLine <= count.line)
        return std::nullopt;
    CountRequest r;
    r.lines = endLine;
    r.fromLine = r.fromRow = count.line;
    r.range = {count.offset, count.line, endOffset, endLine};
    // Moved last, because index refers into snapshot.
    r.snapshot = std::move(snapshot);
    return r;
}

void takeRound(IndexedCount& count, const search::SearchRange& round, const RuleCount& counted)
{
    // Nothing is truncated here: the round began at the first uncounted line and its bins are zero
    // before it, so a bin shared by two rounds gets its part from each.
    count.bins.add(counted.bins);
    count.line = round.toLine;
    count.offset = round.to;
}

} // namespace overview
