#include "MarkBins.h"

namespace overview {

namespace {

// The first row at or after row `from` that shows a marked line, or -1.
std::int64_t nextMarkedRow(const ShownRows& shown, const NextMarked& next, std::int64_t from)
{
    const std::int64_t rows = shown.count();
    if (from >= rows)
        return -1;
    std::int64_t line = shown.lineAt(from);
    for (;;) {
        const std::int64_t marked = next(line);
        if (marked < 0)
            return -1;
        const std::int64_t row = shown.rowFrom(marked);
        if (row < 0)
            return -1;
        const std::int64_t shownLine = shown.lineAt(row);
        if (shownLine == marked)
            return row;
        line = shownLine; // the marked line is hidden: go on from the next shown one
    }
}

} // namespace

void markBins(const BinMap& bins, const ShownRows& shown, const NextMarked& next,
              const std::function<void(int pixel)>& mark)
{
    if (bins.empty())
        return;
    int pixel = 0;
    while (pixel < bins.pixels()) {
        const std::int64_t row = nextMarkedRow(shown, next, bins.firstRow(pixel));
        if (row < 0)
            return;
        const int first = std::max(pixel, bins.firstPixel(row));
        const int last = bins.lastPixel(row);
        for (int p = first; p <= last; ++p)
            mark(p);
        pixel = last + 1;
    }
}

std::int64_t countMarked(const ShownRows& shown, const NextMarked& next, std::int64_t firstRow, std::int64_t endRow,
                         std::int64_t limit)
{
    std::int64_t count = 0;
    for (std::int64_t row = nextMarkedRow(shown, next, firstRow); row >= 0 && row < endRow && count < limit;
         row = nextMarkedRow(shown, next, row + 1))
        ++count;
    return count;
}

} // namespace overview
