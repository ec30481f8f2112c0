#pragma once
#include "LineSet.h"

#include <cstdint>

namespace search {

// Which lines a filtered list shows.
enum class Show { All, Matching, NotMatching };

// The filter's row mapping: shown row -> line of the list, and back. It holds the matching
// lines of the part of the list searched so far ([0, covered())); the lines past it are not
// shown until the search has decided them, so a filter being computed shows what it has found,
// in order. Keeps 8 bytes at most per matching line (see LineSet); in NotMatching it keeps the
// lines it hides, which are the matches.
class RowMap {
public:
    explicit RowMap(Show show = Show::All) : show_(show) {}

    Show show() const { return show_; }
    // Forgets every result and shows as `show` would over a list not searched yet.
    void reset(Show show);
    // The search reached line `reached` (every line before it is decided) and found these
    // matching lines on the way, ascending, after every line held.
    void add(const std::vector<std::int64_t>& matching, std::int64_t reached);
    // Lines from `line` on are to be decided again (the open last line grew, a search restarts).
    void eraseFrom(std::int64_t line);

    std::int64_t covered() const { return covered_; }
    // For Show::All the list's own line count is passed through.
    std::int64_t rowCount(std::int64_t listLines) const;
    std::int64_t lineAt(std::int64_t row) const;
    // The row that shows line, or -1 when it is not shown.
    std::int64_t rowOf(std::int64_t line, std::int64_t listLines) const;
    // The row of the first shown line at or after line, else the last row (-1 when none).
    std::int64_t nearestRow(std::int64_t line, std::int64_t listLines) const;

    const LineSet& matches() const { return matches_; }
    std::size_t memoryBytes() const { return matches_.memoryBytes(); }

private:
    Show show_;
    LineSet matches_;
    std::int64_t covered_ = 0;
};

} // namespace search
