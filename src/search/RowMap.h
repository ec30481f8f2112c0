#pragma once
#include "LineSet.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace search {

// Which lines a filtered list shows.
enum class Show { All, Matching, NotMatching };

// The filter's row mapping: shown row -> line of the list, and back. It holds the matching
// lines of the part of the list searched so far ([0, covered())); the lines past it are not
// shown until the search has decided them, so a filter being computed shows what it has found,
// in order. Keeps 8 bytes at most per matching line (see LineSet); in NotMatching it keeps the
// lines it hides, which are the matches.
//
// In Matching, a context of N also shows the N lines before and after each match, as
// grep -C N does: groups that overlap or touch make one group. A match's after-context is
// shown as soon as it is listed, decided or not, so rows are only ever added at the end. It
// costs 8 more bytes per 64 matches.
class RowMap {
public:
    explicit RowMap(Show show = Show::All) : show_(show) {}

    static constexpr int kMaxContext = 9;

    Show show() const { return show_; }
    // Lines shown around each match in Matching (0 to kMaxContext); kept over reset().
    void setContext(int lines);
    int context() const { return context_; }
    // Forgets every result and shows as `show` would over a list not searched yet.
    void reset(Show show);
    // The search reached line `reached` (every line before it is decided) and found these
    // matching lines on the way, ascending, after every line held.
    void add(const std::vector<std::int64_t>& matching, std::int64_t reached);
    // Lines from `line` on are to be decided again (the open last line grew, a search restarts).
    void eraseFrom(std::int64_t line);

    // Shows only lines [from, to) of those the rows would show; kept over reset().
    void setWindow(std::int64_t from, std::int64_t to);
    void clearWindow() { setWindow(0, kNoEnd); }
    bool isWindowed() const { return windowFrom_ != 0 || windowTo_ != kNoEnd; }
    std::int64_t windowFrom() const { return windowFrom_; }
    std::int64_t windowTo() const { return windowTo_; }
    static constexpr std::int64_t kNoEnd = INT64_MAX;

    std::int64_t covered() const { return covered_; }
    // For Show::All the list's own line count is passed through.
    std::int64_t rowCount(std::int64_t listLines) const;
    std::int64_t lineAt(std::int64_t row) const;
    // The row that shows line, or -1 when it is not shown.
    std::int64_t rowOf(std::int64_t line, std::int64_t listLines) const;
    // The row of the first shown line at or after line, else the last row (-1 when none).
    std::int64_t nearestRow(std::int64_t line, std::int64_t listLines) const;

    // With context: whether line is a match, not a line shown around one.
    bool isMatch(std::int64_t line) const;
    bool showsContext() const { return spread() > 0; }
    // Whether lines are left out between the lines of row - 1 and row (context groups only).
    bool gapBefore(std::int64_t row) const;
    // Calls run(from, to) for each stretch of consecutive shown lines within [first, last], in
    // order, for context groups.
    template <typename Run>
    void forEachRun(std::int64_t first, std::int64_t last, std::int64_t listLines, Run run) const;

    const LineSet& matches() const { return matches_; }
    std::size_t memoryBytes() const { return matches_.memoryBytes() + sums_.capacity() * sizeof(std::int64_t); }

private:
    // Every kStride matches the number of shown lines up to them is kept: a row is found by
    // bisecting those, then walking at most kStride matches.
    static constexpr std::size_t kStride = 64;

    std::int64_t spread() const { return show_ == Show::Matching ? context_ : 0; }
    // The rows and lines as they are without the window.
    std::int64_t allRowCount(std::int64_t listLines) const;
    std::int64_t allLineAt(std::int64_t row) const;
    std::int64_t allRowOf(std::int64_t line, std::int64_t listLines) const;
    std::int64_t allNearestRow(std::int64_t line, std::int64_t listLines) const;
    // Rows of the lines before line, without the window: the row the window's first line takes.
    std::int64_t rowsBefore(std::int64_t line, std::int64_t listLines) const;
    // Lines the group of match i adds to those of the matches before it.
    std::int64_t added(std::size_t i) const;
    // Shown lines of the first j matches' groups together.
    std::int64_t shownOfFirst(std::size_t j) const;
    // Shown lines before line (the row of the first shown line at or after it).
    std::int64_t shownBefore(std::int64_t line) const;
    std::int64_t contextLineAt(std::int64_t row) const;
    void rebuildSums();

    Show show_;
    int context_ = 0;
    LineSet matches_;
    std::int64_t covered_ = 0;
    std::vector<std::int64_t> sums_; // shownOfFirst(k * kStride), with context only
    std::int64_t windowFrom_ = 0;
    std::int64_t windowTo_ = kNoEnd;
};

template <typename Run>
void RowMap::forEachRun(std::int64_t first, std::int64_t last, std::int64_t listLines, Run run) const
{
    const std::int64_t n = spread();
    first = std::max(first, windowFrom_);
    last = std::min({last, listLines - 1, windowTo_ - 1});
    if (first > last)
        return;
    std::int64_t from = -1;
    std::int64_t to = -1;
    for (std::size_t i = matches_.lowerBound(first - n); i < matches_.size() && matches_.at(i) - n <= last; ++i) {
        const std::int64_t m = matches_.at(i);
        const std::int64_t start = std::max({std::int64_t{0}, m - n, first});
        const std::int64_t end = std::min(m + n, last);
        if (from >= 0 && start <= to + 1) {
            to = std::max(to, end);
            continue;
        }
        if (from >= 0)
            run(from, to);
        from = start;
        to = end;
    }
    if (from >= 0)
        run(from, to);
}

} // namespace search
