#pragma once
#include "MergedOrder.h"
#include "lines/ListSnapshot.h"
#include "lines/ListedRows.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace merge {

// One log as a merged view reads it: its name and its listed lines, through the log's own
// list (never a copy), with the number each has in the log.
class MergedLog {
public:
    virtual ~MergedLog() = default;
    virtual QString name() const = 0;
    virtual lines::ListedLine lineText(std::int64_t line, std::size_t maxBytes) = 0;
    // Where the line lies in its file; none when its bytes are gone.
    virtual std::optional<lines::LineSpan> span(std::int64_t line) = 0;
    virtual std::int64_t lineNumber(std::int64_t line) const = 0;
    // What a worker reads the log's lines from; none when they cannot be read so.
    virtual std::optional<lines::ListSnapshot> snapshot() const { return std::nullopt; }
};

// The rows of a merged view: the lines of several logs in the order MergedOrder gives them,
// read from each log when asked. Holds nothing per line beyond the order's keys. With names
// shown, each row's text is led by its log's name, padded to the longest one.
class MergedRows : public lines::ListedRows {
public:
    explicit MergedRows(std::vector<std::unique_ptr<MergedLog>> logs);

    int logs() const { return order_.logs(); }
    const MergedOrder& order() const { return order_; }
    // Lines added at the end of a log with their times (see MergedOrder::append).
    Insertion append(int log, std::span<const std::optional<std::int64_t>> times) { return order_.append(log, times); }
    // An order built elsewhere of the same logs takes the place of this one, which it returns.
    MergedOrder adopt(MergedOrder order)
    {
        std::swap(order_, order);
        return order;
    }
    // The log's lines leave the merge (it is listed again); the first row that changed.
    std::int64_t relist(int log) { return order_.relist(log); }
    // The log is gone for good (its list closed): its lines leave and it is read no more.
    std::int64_t drop(int log);
    bool isDropped(int log) const { return !logs_.at(static_cast<std::size_t>(log)); }

    void setNamesShown(bool on) { namesShown_ = on; }
    bool namesShown() const { return namesShown_; }
    // How many lines of log lie in rows [0, row): a log's lines keep their own order, so
    // those of any stretch of rows are one run of its lines.
    std::int64_t linesBefore(int log, std::int64_t row) const;

    std::int64_t rowCount() const override { return order_.rowCount(); }
    lines::ListedLine rowText(std::int64_t row, std::size_t maxBytes) override;
    std::int64_t rowBytes(std::int64_t row) override { return bytesOfRows(row, row) - 1; }
    std::int64_t bytesOfRows(std::int64_t first, std::int64_t last) override;
    std::int64_t lineNumber(std::int64_t row) const override;
    std::int64_t largestLineNumber() const override;
    bool hasSources() const override { return true; }
    int sourceOf(std::int64_t row) const override { return order_.at(row).log; }
    QString sourceName(int source) const override;
    int leadOf(std::int64_t row) const override;
    bool planRows(std::int64_t first, std::int64_t last, lines::CopyPlan& plan) override;

private:
    QString prefix(int log) const;

    std::vector<std::unique_ptr<MergedLog>> logs_;
    MergedOrder order_;
    bool namesShown_ = false;
};

} // namespace merge
