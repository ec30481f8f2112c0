/*
 * Converts between shown rows and list lines by counting over the ascending matches, so no table
 * of rows is kept. The public calls shift rows by the row of the window's first line and leave the
 * rest to the all... methods, which know no window. With context, counts come from added(), summed
 * by shownOfFirst() from the running totals in sums_. Those totals depend on both context_ and the
 * matches, so a method that changes either brings them in step before it returns.
 */
#include "RowMap.h"

#include <algorithm>

namespace search {

void RowMap::setContext(int lines)
{
    context_ = std::clamp(lines, 0, kMaxContext);
    // Every total depends on context_, so a new context means counting all matches again.
    rebuildSums();
}

void RowMap::reset(Show show)
{
    show_ = show;
    matches_.clear();
    covered_ = 0;
    // With context on, this leaves the single 0 that shownOfFirst() and contextLineAt() start
    // from.
    rebuildSums();
}

void RowMap::add(const std::vector<std::int64_t>& matching, std::int64_t reached)
{
    for (std::int64_t line : matching) {
        matches_.append(line);
        // The match is already appended: at the 64th, sums_[1] becomes the lines of the first 63
        // plus what the 64th adds.
        if (context_ > 0 && matches_.size() % kStride == 0)
            sums_.push_back(shownOfFirst(matches_.size() - 1) + added(matches_.size() - 1));
    }
    covered_ = std::max(covered_, reached);
}

void RowMap::eraseFrom(std::int64_t line)
{
    matches_.eraseFrom(line);
    covered_ = std::min(covered_, line);
    // added() looks only at a match and the one before it, so totals over the remaining matches
    // stay right. With 130 left, 130 / 64 + 1 = 3 entries stay, for 0, 64 and 128 matches.
    if (context_ > 0)
        sums_.resize(matches_.size() / kStride + 1);
}

void RowMap::rebuildSums()
{
    sums_.clear();
    if (context_ == 0)
        return;
    sums_.push_back(0);
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < matches_.size(); ++i) {
        sum += added(i);
        if ((i + 1) % kStride == 0)
            sums_.push_back(sum);
    }
}

// The group of match m is [m - n, m + n] (from line 0 on); it adds what reaches past the
// group before it.
std::int64_t RowMap::added(std::size_t i) const
{
    const std::int64_t n = context_;
    const std::int64_t m = matches_.at(i);
    return i == 0 ? std::min(m, n) + n + 1 : std::min(2 * n + 1, m - matches_.at(i - 1));
}

std::int64_t RowMap::shownOfFirst(std::size_t j) const
{
    const std::size_t k = j / kStride;
    std::int64_t sum = sums_[k];
    for (std::size_t i = k * kStride; i < j; ++i)
        sum += added(i);
    return sum;
}

// The matches whose group starts before line: together they show all their lines except those
// at or past line, which are the end of the last one's group (gaps all lie before it).
std::int64_t RowMap::shownBefore(std::int64_t line) const
{
    const std::int64_t n = spread();
    if (n == 0)
        return static_cast<std::int64_t>(matches_.lowerBound(line));
    const std::size_t j = matches_.lowerBound(line + n);
    if (j == 0)
        return 0;
    return shownOfFirst(j) - std::max<std::int64_t>(0, matches_.at(j - 1) + n + 1 - line);
}

bool RowMap::isMatch(std::int64_t line) const
{
    const std::size_t i = matches_.lowerBound(line);
    return i < matches_.size() && matches_.at(i) == line;
}

bool RowMap::gapBefore(std::int64_t row) const
{
    // Rows count from the window's start, so its first row has no gap before it even when lines
    // are hidden there.
    return spread() > 0 && row > 0 && lineAt(row) != lineAt(row - 1) + 1;
}

void RowMap::setWindow(std::int64_t from, std::int64_t to)
{
    windowFrom_ = std::max<std::int64_t>(0, from);
    // An end before the start gives an empty window, not a reversed one.
    windowTo_ = std::max(windowFrom_, to);
}

std::int64_t RowMap::rowsBefore(std::int64_t line, std::int64_t listLines) const
{
    line = std::clamp<std::int64_t>(line, 0, listLines);
    switch (show_) {
    case Show::All:
        return line;
    case Show::Matching:
        return shownBefore(line);
    case Show::NotMatching: {
        // Undecided lines have no row, so the count stops at covered_.
        const std::int64_t decided = std::min(line, covered_);
        return decided - static_cast<std::int64_t>(matches_.lowerBound(decided));
    }
    }
    return 0;
}

std::int64_t RowMap::rowCount(std::int64_t listLines) const
{
    if (!isWindowed())
        return allRowCount(listLines);
    const std::int64_t first = rowsBefore(windowFrom_, listLines);
    const std::int64_t end = std::min(allRowCount(listLines), rowsBefore(windowTo_, listLines));
    return std::max<std::int64_t>(0, end - first);
}

std::int64_t RowMap::lineAt(std::int64_t row) const
{
    if (!isWindowed())
        return allLineAt(row);
    // The window's first line is at or after windowFrom_, whatever the list's length.
    return allLineAt(row + rowsBefore(windowFrom_, kNoEnd));
}

std::int64_t RowMap::rowOf(std::int64_t line, std::int64_t listLines) const
{
    if (!isWindowed())
        return allRowOf(line, listLines);
    if (line < windowFrom_ || line >= windowTo_)
        return -1;
    const std::int64_t row = allRowOf(line, listLines);
    return row < 0 ? -1 : row - rowsBefore(windowFrom_, listLines);
}

std::int64_t RowMap::nearestRow(std::int64_t line, std::int64_t listLines) const
{
    if (!isWindowed())
        return allNearestRow(line, listLines);
    const std::int64_t rows = rowCount(listLines);
    if (rows == 0)
        return -1;
    // A line before the window is raised to its start, and one past the last shown line falls back
    // to the last row. The early return for no rows keeps the clamp's upper bound from being -1.
    const std::int64_t row = allNearestRow(std::max(line, windowFrom_), listLines) - rowsBefore(windowFrom_, listLines);
    return std::clamp<std::int64_t>(row, 0, rows - 1);
}

std::int64_t RowMap::allRowCount(std::int64_t listLines) const
{
    switch (show_) {
    case Show::All:
        return listLines;
    case Show::Matching:
        if (spread() > 0)
            return shownBefore(listLines);
        return static_cast<std::int64_t>(matches_.size());
    case Show::NotMatching:
        return std::min(covered_, listLines) - static_cast<std::int64_t>(matches_.lowerBound(std::min(covered_, listLines)));
    }
    return 0;
}

std::int64_t RowMap::allLineAt(std::int64_t row) const
{
    switch (show_) {
    case Show::All:
        return row;
    case Show::Matching:
        return spread() > 0 ? contextLineAt(row) : matches_.at(static_cast<std::size_t>(row));
    case Show::NotMatching: {
        // Row r shows line r + k, k the number of matches before it: the first k whose match
        // lies past r + k (matches[k] - k never decreases, so k can be bisected).
        std::size_t lo = 0;
        std::size_t hi = matches_.size();
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (matches_.at(mid) - static_cast<std::int64_t>(mid) > row)
                hi = mid;
            else
                lo = mid + 1;
        }
        return row + static_cast<std::int64_t>(lo);
    }
    }
    return row;
}

std::int64_t RowMap::allRowOf(std::int64_t line, std::int64_t listLines) const
{
    if (line < 0 || line >= listLines)
        return -1;
    if (show_ == Show::All)
        return line;
    if (const std::int64_t n = spread(); n > 0) {
        // Testing one match is enough: if the first at or after line - n lies past line + n, so do
        // all later ones.
        const std::size_t i = matches_.lowerBound(line - n);
        return i < matches_.size() && matches_.at(i) <= line + n ? shownBefore(line) : -1;
    }
    const std::size_t before = matches_.lowerBound(line);
    const bool isMatch = before < matches_.size() && matches_.at(before) == line;
    if (show_ == Show::Matching)
        return isMatch ? static_cast<std::int64_t>(before) : -1;
    return isMatch || line >= covered_ ? -1 : line - static_cast<std::int64_t>(before);
}

std::int64_t RowMap::allNearestRow(std::int64_t line, std::int64_t listLines) const
{
    const std::int64_t rows = allRowCount(listLines);
    if (rows == 0)
        return -1;
    std::int64_t row = 0;
    switch (show_) {
    case Show::All:
        row = line;
        break;
    case Show::Matching:
        row = shownBefore(std::max<std::int64_t>(0, line));
        break;
    case Show::NotMatching: {
        // The first line at or after `line` that is no match.
        std::size_t i = matches_.lowerBound(line);
        std::int64_t at = line;
        while (i < matches_.size() && matches_.at(i) == at) {
            ++i;
            ++at;
        }
        row = at - static_cast<std::int64_t>(matches_.lowerBound(at));
        break;
    }
    }
    return std::clamp<std::int64_t>(row, 0, rows - 1);
}

// The row lies in the lines match i adds, for the first i whose count reaches past it.
std::int64_t RowMap::contextLineAt(std::int64_t row) const
{
    row = std::max<std::int64_t>(0, row);
    // sums_ begins with 0 and row is not negative, so upper_bound lands past the first entry and k
    // cannot wrap below 0.
    const std::size_t k = static_cast<std::size_t>(std::upper_bound(sums_.begin(), sums_.end(), row) - sums_.begin()) - 1;
    std::int64_t sum = sums_[k];
    const std::size_t size = matches_.size();
    for (std::size_t i = k * kStride; i < size; ++i) {
        const std::int64_t add = added(i);
        if (row < sum + add)
            return matches_.at(i) + context_ + 1 - add + (row - sum);
        sum += add;
    }
    return size == 0 ? 0 : matches_.back() + context_; // past the end: the last line shown
}

} // namespace search
