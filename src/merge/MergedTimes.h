#pragma once
#include "MergedOrder.h"
#include "TimeLookup.h"

namespace merge {

// The rows of a merged order as timed lines, for go to time: a row's time is the key the order
// gives it (the largest time of its log so far), so the times never go backwards from row to
// row; rows before their log's first time have none. Read on the thread that owns the order.
class MergedTimes : public TimedLines {
public:
    explicit MergedTimes(const MergedOrder& order) : order_(order) {}
    std::int64_t lineCount() const override { return order_.rowCount(); }
    std::optional<std::int64_t> timeOf(std::int64_t row) override
    {
        if (row < 0 || row >= order_.rowCount())
            return {};
        const RowSource at = order_.at(row);
        const std::int64_t key = order_.keyOf(at.log, at.line);
        if (key == EarliestTime)
            return {};
        return key;
    }

private:
    const MergedOrder& order_;
};

} // namespace merge
