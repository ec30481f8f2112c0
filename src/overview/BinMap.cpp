#include "BinMap.h"

#include <algorithm>

namespace overview {

namespace {

std::int64_t ceilDiv(std::int64_t a, std::int64_t b)
{
    return (a + b - 1) / b;
}

} // namespace

std::int64_t BinMap::firstRow(int pixel) const
{
    if (empty())
        return 0;
    return std::min(rows_ - 1, std::int64_t{pixel} * rows_ / pixels_);
}

std::int64_t BinMap::endRow(int pixel) const
{
    if (empty())
        return 0;
    const std::int64_t end = std::int64_t{pixel + 1} * rows_ / pixels_;
    return std::min(rows_, std::max(firstRow(pixel) + 1, end));
}

int BinMap::lastPixel(std::int64_t row) const
{
    if (empty())
        return -1;
    row = std::clamp<std::int64_t>(row, 0, rows_ - 1);
    // The last pixel whose first row is at or before row.
    return static_cast<int>(std::min<std::int64_t>(pixels_ - 1, ceilDiv((row + 1) * pixels_, rows_) - 1));
}

int BinMap::firstPixel(std::int64_t row) const
{
    if (empty())
        return -1;
    row = std::clamp<std::int64_t>(row, 0, rows_ - 1);
    if (rows_ >= pixels_)
        return lastPixel(row); // each pixel holds whole rows
    return static_cast<int>(ceilDiv(row * pixels_, rows_));
}

std::int64_t BinMap::rowAt(int pixel) const
{
    return firstRow(std::clamp(pixel, 0, std::max(0, pixels_ - 1)));
}

} // namespace overview
