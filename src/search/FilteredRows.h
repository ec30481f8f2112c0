#pragma once
#include "RowMap.h"
#include "lines/ListedRows.h"

namespace search {

// The rows a filter chose of other rows, as a proxy over them: row r shows the base's row
// lineAt(r) by the filter's row mapping. Without a mapping (or one showing all) it passes the
// base's rows through. Holds neither: both outlive it or are unset first.
class FilteredRows : public lines::ListedRows {
public:
    void setBase(lines::ListedRows* base) { base_ = base; }
    lines::ListedRows* base() const { return base_; }
    void setMap(const RowMap* map) { map_ = map; }
    const RowMap* map() const { return map_; }

    std::int64_t rowCount() const override { return map_ ? map_->rowCount(lineCount()) : lineCount(); }
    lines::ListedLine rowText(std::int64_t row, std::size_t maxBytes) override
    {
        return base_->rowText(lineAt(row), maxBytes);
    }
    std::int64_t rowBytes(std::int64_t row) override { return base_->rowBytes(lineAt(row)); }
    // Unfiltered the rows are one run of the base's; filtered, the runs of rows shown are
    // counted, or the matching lines one by one (the lines shown or those left out).
    std::int64_t bytesOfRows(std::int64_t first, std::int64_t last) override;
    std::int64_t lineNumber(std::int64_t row) const override { return base_->lineNumber(lineAt(row)); }
    std::int64_t largestLineNumber() const override { return base_->largestLineNumber(); }
    bool hasSources() const override { return base_->hasSources(); }
    int sourceOf(std::int64_t row) const override { return base_->sourceOf(lineAt(row)); }
    QString sourceName(int source) const override { return base_->sourceName(source); }
    int leadOf(std::int64_t row) const override { return base_->leadOf(lineAt(row)); }

    std::int64_t lineCount() const override { return base_->rowCount(); }
    // A row past the end (the filter is deciding the open last line again) reads the last one.
    std::int64_t lineAt(std::int64_t row) const override;
    std::int64_t rowOfLine(std::int64_t line) const override;
    bool gapBefore(std::int64_t row) const override { return map_ && row < rowCount() && map_->gapBefore(row); }

    bool planRows(std::int64_t first, std::int64_t last, lines::CopyPlan& plan) override;
    void reportGone() override { base_->reportGone(); }
    lines::ListingPart* listingPart() override { return base_->listingPart(); }

private:
    lines::ListedRows* base_ = nullptr;
    const RowMap* map_ = nullptr;
};

} // namespace search
