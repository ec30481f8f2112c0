#pragma once
#include <cstdint>

namespace overview {

// Where the rows of a list lie on a strip of pixel rows, as on the list's scroll bar: the
// strip's height stands for all rows, top to bottom. With more rows than pixels each pixel
// stands for a share of them; with fewer, each row takes the pixels of its share of the height.
class BinMap {
public:
    BinMap(std::int64_t rows, int pixels) : rows_(rows < 0 ? 0 : rows), pixels_(pixels < 0 ? 0 : pixels) {}

    std::int64_t rows() const { return rows_; }
    int pixels() const { return pixels_; }
    bool empty() const { return rows_ == 0 || pixels_ == 0; }

    // The rows pixel stands for: [firstRow, endRow), never empty while rows remain.
    std::int64_t firstRow(int pixel) const;
    std::int64_t endRow(int pixel) const;
    // The pixels that stand for row: [firstPixel, lastPixel].
    int firstPixel(std::int64_t row) const;
    int lastPixel(std::int64_t row) const;
    // The row at a pixel of the strip, for a click (clamped into the strip).
    std::int64_t rowAt(int pixel) const;

private:
    std::int64_t rows_;
    int pixels_;
};

} // namespace overview
