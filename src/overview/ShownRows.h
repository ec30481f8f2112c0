#pragma once
#include "search/RowMap.h"

#include <cstdint>

namespace overview {

// The rows a list shows: every line, or those a filter's row map shows (null: every line).
class ShownRows {
public:
    ShownRows(const search::RowMap* map, std::int64_t listLines) : map_(map), listLines_(listLines) {}

    std::int64_t count() const { return map_ ? map_->rowCount(listLines_) : listLines_; }
    std::int64_t lineAt(std::int64_t row) const { return map_ ? map_->lineAt(row) : row; }
    // The row of the first shown line at or after line, or -1 when there is none.
    std::int64_t rowFrom(std::int64_t line) const;

private:
    const search::RowMap* map_;
    std::int64_t listLines_;
};

inline std::int64_t ShownRows::rowFrom(std::int64_t line) const
{
    if (!map_)
        return line < listLines_ ? std::max<std::int64_t>(0, line) : -1;
    const std::int64_t rows = count();
    if (rows == 0)
        return -1;
    const std::int64_t row = map_->nearestRow(line, listLines_);
    return row >= 0 && row < rows && map_->lineAt(row) >= line ? row : -1;
}

} // namespace overview
