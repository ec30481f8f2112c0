#include "RowMap.h"

#include <algorithm>

namespace search {

void RowMap::reset(Show show)
{
    show_ = show;
    matches_.clear();
    covered_ = 0;
}

void RowMap::add(const std::vector<std::int64_t>& matching, std::int64_t reached)
{
    for (std::int64_t line : matching)
        matches_.append(line);
    covered_ = std::max(covered_, reached);
}

void RowMap::eraseFrom(std::int64_t line)
{
    matches_.eraseFrom(line);
    covered_ = std::min(covered_, line);
}

std::int64_t RowMap::rowCount(std::int64_t listLines) const
{
    switch (show_) {
    case Show::All:
        return listLines;
    case Show::Matching:
        return static_cast<std::int64_t>(matches_.size());
    case Show::NotMatching:
        return std::min(covered_, listLines) - static_cast<std::int64_t>(matches_.lowerBound(std::min(covered_, listLines)));
    }
    return 0;
}

std::int64_t RowMap::lineAt(std::int64_t row) const
{
    switch (show_) {
    case Show::All:
        return row;
    case Show::Matching:
        return matches_.at(static_cast<std::size_t>(row));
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

std::int64_t RowMap::rowOf(std::int64_t line, std::int64_t listLines) const
{
    if (line < 0 || line >= listLines)
        return -1;
    if (show_ == Show::All)
        return line;
    const std::size_t before = matches_.lowerBound(line);
    const bool isMatch = before < matches_.size() && matches_.at(before) == line;
    if (show_ == Show::Matching)
        return isMatch ? static_cast<std::int64_t>(before) : -1;
    return isMatch || line >= covered_ ? -1 : line - static_cast<std::int64_t>(before);
}

std::int64_t RowMap::nearestRow(std::int64_t line, std::int64_t listLines) const
{
    const std::int64_t rows = rowCount(listLines);
    if (rows == 0)
        return -1;
    std::int64_t row = 0;
    switch (show_) {
    case Show::All:
        row = line;
        break;
    case Show::Matching:
        row = static_cast<std::int64_t>(matches_.lowerBound(line));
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

} // namespace search
