/*
 * Keeps the counts in one flat array, the rules of a bin side by side, and widens the bins as rows
 * are added. Rows must be covered by grow() before a line is counted in them, since add() does not
 * check its index. Adding another set first brings both to the same rows, so that counts pair up
 * by position.
 */
#include "RuleBins.h"

#include <algorithm>

namespace overview {

void RuleBins::grow(std::int64_t rows)
{
    if (rows <= rows_)
        return;
    std::int64_t width = width_;
    // From width 1, 10000 rows need 5000 bins at width 2, still too many, and 2500 at width 4.
    while ((rows + width - 1) / width > kMaxBins)
        width *= 2;
    if (width != width_) {
        // Each new bin sums the old bins it covers, which are whole: widths are powers of two.
        const std::int64_t factor = width / width_;
        const int oldBins = bins();
        const auto r = static_cast<std::size_t>(rules_);
        for (int b = 0; b < oldBins; ++b) {
            const std::size_t to = static_cast<std::size_t>(b / factor) * r;
            const std::size_t from = static_cast<std::size_t>(b) * r;
            // The first old bin of a group overwrites its slot, which still holds an old bin's
            // counts; the others add to it. Working in place is sound because the target never
            // lies past the source.
            if (b % factor == 0)
                for (std::size_t k = 0; k < r; ++k)
                    counts_[to + k] = counts_[from + k];
            else
                for (std::size_t k = 0; k < r; ++k)
                    counts_[to + k] += counts_[from + k];
        }
        // Cuts off the stale old bins, so that the resize below fills the new ones with zeros.
        counts_.resize(static_cast<std::size_t>((oldBins + factor - 1) / factor) * r); // the rest is new
        width_ = width;
    }
    rows_ = rows;
    counts_.resize(static_cast<std::size_t>(bins()) * static_cast<std::size_t>(rules_), 0);
}

void RuleBins::add(std::int64_t row, int rule)
{
    ++counts_[static_cast<std::size_t>(binOf(row)) * static_cast<std::size_t>(rules_) + static_cast<std::size_t>(rule)];
}

void RuleBins::add(const RuleBins& other)
{
    grow(other.rows_);
    RuleBins same = other;
    same.grow(rows_); // to this one's width, should this one be the longer
    for (std::size_t i = 0; i < same.counts_.size() && i < counts_.size(); ++i)
        counts_[i] += same.counts_[i];
}

void RuleBins::truncate(std::int64_t row)
{
    if (row >= rows_)
        return;
    // Whole bins go: with width 4, row 10 lies in bin 2, so rows_ becomes 8.
    const int bin = binOf(std::max<std::int64_t>(0, row));
    rows_ = firstRow(bin);
    counts_.resize(static_cast<std::size_t>(bin) * static_cast<std::size_t>(rules_));
}

} // namespace overview
