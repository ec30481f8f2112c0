/*
 * Cuts the ranges into two parts once, in the constructor; run() then searches the first part on
 * the calling thread and the second on a worker. One mutex guards the held matches, the gone
 * counts, the moved flag and firstDone, and is kept while reporting. When the first part
 * completes, the calling thread hands on what was held and sets firstDone, and from then on the
 * worker reports directly. If the first part does not complete, the held matches are dropped and
 * its outcome is returned.
 */
#include "SplitSearch.h"

#include "LineSet.h"

#include <limits>
#include <mutex>
#include <thread>

namespace search {

namespace {

// The number of the line at which ranges[k] ends, as FileSearch finds it: at the end of the
// list, or where another range starts.
std::int64_t endLineOf(const std::vector<SearchRange>& ranges, std::size_t k, const lines::ListSnapshot& snapshot)
{
    const SearchRange& range = ranges[k];
    if (range.toLine >= 0)
        return range.toLine;
    if (range.to >= snapshot.end)
        return snapshot.index.lineCount();
    for (const SearchRange& r : ranges)
        if (r.from == range.to)
            return r.line;
    // The end line is not known here; the largest value keeps the line check in cut() from ruling
    // out a checkpoint.
    return std::numeric_limits<std::int64_t>::max();
}

} // namespace

SplitSearch::SplitSearch(Pattern pattern, lines::ListSnapshot snapshot, std::vector<SearchRange> ranges,
                         std::size_t block, terminal::Escapes escapes)
    : pattern_(std::move(pattern)), snapshot_(std::move(snapshot)), block_(block), escapes_(escapes)
{
    cut(ranges, block);
}

void SplitSearch::cut(const std::vector<SearchRange>& ranges, std::size_t block)
{
    std::vector<SearchRange> ended = ranges;
    std::int64_t total = 0;
    for (std::size_t k = 0; k < ended.size(); ++k) {
        ended[k].toLine = endLineOf(ranges, k, snapshot_);
        total += std::max<std::int64_t>(0, ended[k].to - ended[k].from);
    }
    const auto all = [&](Part& part, std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            part.ranges.push_back(ended[k]);
            part.from.push_back(static_cast<int>(k));
        }
    };
    // The max keeps the threshold at 2 bytes or more even for a block of 0.
    if (total < static_cast<std::int64_t>(kSplitBlocks * std::max<std::size_t>(1, block)) || !snapshot_.bytes) {
        all(parts_[0], 0, ended.size());
        return;
    }
    // The first line start of known number past the middle, inside the range it falls in;
    // failing that, the bound of that range nearer the middle, where another range starts.
    const std::int64_t half = total / 2;
    std::int64_t before = 0;
    for (std::size_t k = 0; k < ended.size(); ++k) {
        const SearchRange& r = ended[k];
        const std::int64_t size = std::max<std::int64_t>(0, r.to - r.from);
        // Skips ranges that end at or before the middle. With sizes 100 and 300, half is 200: the
        // first is passed, before becomes 100, and the checkpoint is sought 100 bytes into the
        // second.
        if (before + size <= half) {
            before += size;
            continue;
        }
        const std::optional<lines::LineIndex::LineStart> at = snapshot_.index.checkpointFrom(r.from + (half - before));
        // The comparisons are strict so that both halves of the cut range keep at least one byte
        // and one line.
        if (at && at->offset > r.from && at->offset < r.to && at->line > r.line && at->line < r.toLine) {
            all(parts_[0], 0, k);
            parts_[0].ranges.push_back({r.from, r.line, at->offset, at->line});
            parts_[0].from.push_back(static_cast<int>(k));
            parts_[1].ranges.push_back({at->offset, at->line, r.to, r.toLine});
            parts_[1].from.push_back(static_cast<int>(k));
            all(parts_[1], k + 1, ended.size());
        } else {
            // With sizes 100, 250 and 150, half is 250 and falls in the second range, 150 bytes
            // from its start and 100 from its end, so the cut goes after it. A last range with
            // others before it goes to the second part whole; a lone range leaves that part empty.
            const bool atStart = k > 0 && (k + 1 == ended.size() || half - before < before + size - half);
            const std::size_t bound = atStart ? k : k + 1;
            all(parts_[0], 0, bound);
            all(parts_[1], bound, ended.size());
        }
        return;
    }
    all(parts_[0], 0, ended.size());
}

FileSearch::Outcome SplitSearch::run(const std::atomic<bool>& cancel,
                                     const std::function<void(FileSearch::Progress&&)>& report)
{
    using Progress = FileSearch::Progress;
    FileSearch first(pattern_, snapshot_, parts_[0].ranges, block_, escapes_);
    if (parts_[1].ranges.empty())
        return first.run(cancel, [&](Progress&& p) {
            // FileSearch numbers the ranges of its own part; callers expect the index in the list
            // they gave.
            p.range = parts_[0].from[static_cast<std::size_t>(p.range)];
            report(std::move(p));
        });

    // What the second part found while the first still ran, per range.
    struct Held {
        int range;
        std::int64_t reachedOffset;
        std::int64_t reachedLine;
        LineSet lines;
    };
    std::mutex mutex;
    bool firstDone = false;
    std::vector<Held> held;
    std::uint64_t gone[2] = {0, 0};
    bool moved = false;
    // The second part stops when the search is cancelled or the first part fails.
    std::atomic<bool> stopSecond{cancel.load()};
    // Each part counts gone lines on its own, so the latest count of each is kept and their sum
    // reported. Once moved is set, it stays set.
    const auto pass = [&](int part, Progress&& p) { // with mutex held
        gone[part] = p.goneFound;
        moved = moved || p.bytesMoved;
        p.goneFound = gone[0] + gone[1];
        p.bytesMoved = moved;
        report(std::move(p));
    };

    FileSearch second(pattern_, snapshot_, parts_[1].ranges, block_, escapes_);
    FileSearch::Outcome secondOutcome;
    std::thread worker([&] {
        secondOutcome = second.run(stopSecond, [&](Progress&& p) {
            // The second search watches only stopSecond, so cancel is copied into it from the
            // reports of both parts.
            if (cancel.load(std::memory_order_relaxed))
                stopSecond = true;
            const std::lock_guard lock(mutex);
            p.range = parts_[1].from[static_cast<std::size_t>(p.range)];
            if (firstDone) {
                pass(1, std::move(p));
                return;
            }
            gone[1] = p.goneFound;
            moved = moved || p.bytesMoved;
            // Successive reports for one range are merged into one entry, which keeps only the
            // latest position reached.
            if (held.empty() || held.back().range != p.range)
                held.push_back({p.range, 0, 0, {}});
            Held& h = held.back();
            for (std::int64_t line : p.lines)
                h.lines.append(line);
            h.reachedOffset = p.reachedOffset;
            h.reachedLine = p.reachedLine;
        });
    });
    const FileSearch::Outcome firstOutcome = first.run(cancel, [&](Progress&& p) {
        if (cancel.load(std::memory_order_relaxed))
            stopSecond = true;
        const std::lock_guard lock(mutex);
        p.range = parts_[0].from[static_cast<std::size_t>(p.range)];
        pass(0, std::move(p));
    });
    {
        // The lock is kept for the whole release, so a report from the worker waits until
        // firstDone is set and cannot overtake held matches.
        const std::lock_guard lock(mutex);
        if (firstOutcome.complete) {
            // Everything before the second part is searched: what it found goes on, in order.
            std::int64_t reachedOffset = parts_[1].ranges.front().from;
            for (Held& h : held) {
                const std::size_t n = h.lines.size();
                std::size_t i = 0;
                // The body runs at least once, so a range without matches still reports how far it
                // was searched. 150000 held lines go out as 65536, 65536 and 18928.
                do {
                    Progress p;
                    p.range = h.range;
                    const std::size_t stop = std::min(n, i + kReleasedLines);
                    for (; i < stop; ++i)
                        p.lines.push_back(h.lines.at(i));
                    // Before the last piece, the lines up to its last match are searched.
                    const bool last = i == n;
                    p.reachedLine = last ? h.reachedLine : p.lines.back() + 1;
                    // Held lines carry no byte offsets, so earlier pieces repeat the offset
                    // reached before this range.
                    p.reachedOffset = last ? h.reachedOffset : reachedOffset;
                    p.goneFound = gone[1];
                    pass(1, std::move(p));
                } while (i < n);
                reachedOffset = h.reachedOffset;
                h.lines.clear();
            }
            held.clear();
            firstDone = true;
        } else {
            stopSecond = true;
        }
    }
    // The worker writes secondOutcome without the mutex and uses locals of this function, so it
    // must have ended before the return.
    worker.join();
    return firstOutcome.complete ? secondOutcome : firstOutcome;
}

} // namespace search
