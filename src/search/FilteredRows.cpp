/*
 * Translates between the rows a filter shows and the base's rows, and answers size and copy
 * requests for shown rows out of the base. The range methods turn both end rows into base rows
 * with lineAt, then split that stretch by the map's mode: context runs, single matches, or what
 * lies between matches.
 */
#include "FilteredRows.h"

#include <algorithm>

namespace search {

std::int64_t FilteredRows::lineAt(std::int64_t row) const
{
    if (!map_)
        return row;
    const std::int64_t rows = rowCount();
    return rows == 0 ? 0 : map_->lineAt(std::clamp<std::int64_t>(row, 0, rows - 1));
}

std::int64_t FilteredRows::rowOfLine(std::int64_t line) const
{
    if (!map_)
        return line;
    // A line without a row of its own, for which rowOf is negative, falls back to the nearest row,
    // and to 0 if that is negative too.
    const std::int64_t row = map_->rowOf(line, lineCount());
    return row >= 0 ? row : std::max<std::int64_t>(0, map_->nearestRow(line, lineCount()));
}

std::int64_t FilteredRows::bytesOfRows(std::int64_t firstRow, std::int64_t lastRow)
{
    const std::int64_t first = lineAt(firstRow);
    const std::int64_t last = lineAt(lastRow);
    if (!map_ || map_->show() == Show::All)
        return base_->bytesOfRows(first, last);
    std::int64_t bytes = 0;
    if (map_->showsContext()) {
        // Context groups: each run of consecutive shown lines is one stretch of the base's rows.
        map_->forEachRun(first, last, lineCount(),
                         [&](std::int64_t runFirst, std::int64_t runLast) { bytes += base_->bytesOfRows(runFirst, runLast); });
        return bytes;
    }
    const LineSet& matches = map_->matches();
    for (std::size_t i = matches.lowerBound(first); i < matches.size() && matches.at(i) <= last; ++i)
        bytes += base_->bytesOfRows(matches.at(i), matches.at(i));
    // With 1000 bytes in the stretch and 300 in its matches, the other lines take 700, without a
    // walk over them.
    return map_->show() == Show::Matching ? bytes : std::max<std::int64_t>(0, base_->bytesOfRows(first, last) - bytes);
}

bool FilteredRows::planRows(std::int64_t firstRow, std::int64_t lastRow, lines::CopyPlan& plan)
{
    const std::int64_t first = lineAt(firstRow);
    const std::int64_t last = lineAt(lastRow);
    if (!map_ || map_->show() == Show::All)
        return base_->planRows(first, last, plan);
    bool planned = true;
    // Once the base returns false for a run, the later runs are skipped and the result stays
    // false.
    const auto run = [&](std::int64_t from, std::int64_t to) { planned = planned && base_->planRows(from, to, plan); };
    if (map_->showsContext()) {
        map_->forEachRun(first, last, lineCount(), run);
        return planned;
    }
    // The matching lines shown one by one, or the runs between them.
    const LineSet& matches = map_->matches();
    std::int64_t from = first;
    for (std::size_t i = matches.lowerBound(first); i < matches.size() && matches.at(i) <= last; ++i) {
        const std::int64_t m = matches.at(i);
        if (map_->show() == Show::Matching)
            run(m, m);
        else if (m > from)
            run(from, m - 1);
        from = m + 1;
    }
    if (map_->show() == Show::NotMatching && from <= last)
        run(from, last);
    return planned;
}

} // namespace search
