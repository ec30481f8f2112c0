#pragma once
#include <cstdint>
#include <vector>

namespace overview {

// How many lines of each highlight rule lie in each bin of the rows [0, rows()) of a list: the
// strip draws from these, so what it keeps is fixed whatever the log's size. A bin holds
// width() rows, a power of two, the least that fits the rows in kMaxBins bins: as the rows grow
// the bins are merged two by two, so the counts are the same whether counted at once or as the
// list grew.
class RuleBins {
public:
    static constexpr int kMaxBins = 4096;

    explicit RuleBins(int rules = 0) : rules_(rules < 0 ? 0 : rules) {}

    int rules() const { return rules_; }
    std::int64_t rows() const { return rows_; }
    std::int64_t width() const { return width_; }
    int bins() const { return static_cast<int>((rows_ + width_ - 1) / width_); }
    std::int64_t firstRow(int bin) const { return bin * width_; }
    std::int64_t endRow(int bin) const { return std::min(rows_, (bin + 1) * width_); }
    int binOf(std::int64_t row) const { return static_cast<int>(row / width_); }
    std::uint32_t count(int bin, int rule) const { return counts_[static_cast<std::size_t>(bin) * rules_ + rule]; }

    // The rows are now rows (never fewer): bins are merged where they no longer fit.
    void grow(std::int64_t rows);
    // Counts one line of rule at row (below rows()).
    void add(std::int64_t row, int rule);
    // Adds other's counts (the same rules), growing to its rows first.
    void add(const RuleBins& other);
    // Drops the counts of the bins from the one holding row on, and the rows they stand for:
    // rows() becomes the first row of that bin, from where the rows are counted again.
    void truncate(std::int64_t row);

    std::size_t memoryBytes() const { return counts_.capacity() * sizeof(std::uint32_t); }

private:
    int rules_;
    std::int64_t rows_ = 0;
    std::int64_t width_ = 1;
    std::vector<std::uint32_t> counts_; // bin by bin, each bin's rules in order
};

} // namespace overview
