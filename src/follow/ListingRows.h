#pragma once
#include "Listing.h"
#include "lines/ListedRows.h"

#include <QObject>

namespace follow {

// A log's listing as the rows a list shows: one row per listed line, its progress and the part
// held while a big stretch is indexed. Tells its listener what the listing tells by signals.
// Made right after the listing, before anyone else hears it, so a view over it has taken in
// what changed when the tools over the listing hear of it. The listing outlives it.
class ListingRows : public QObject, public lines::ListedRows, public lines::ListingPart {
    Q_OBJECT
public:
    explicit ListingRows(Listing* listing);

    Listing& listing() const { return *listing_; }

    std::int64_t rowCount() const override { return listing_->lineCount(); }
    lines::ListedLine rowText(std::int64_t row, std::size_t maxBytes) override { return listing_->lineText(row, maxBytes); }
    std::int64_t rowBytes(std::int64_t row) override;
    std::int64_t bytesOfRows(std::int64_t first, std::int64_t last) override;
    std::int64_t lineNumber(std::int64_t row) const override { return listing_->lineNumber(row); }
    std::int64_t largestLineNumber() const override
    {
        return listing_->lineNumber(std::max<std::int64_t>(0, listing_->lineCount() - 1));
    }
    bool planRows(std::int64_t first, std::int64_t last, lines::CopyPlan& plan) override;
    void reportGone() override { listing_->reportGoneBytes(); }
    lines::ListingPart* listingPart() override { return this; }
    void setListener(lines::RowsListener* listener) override { listener_ = listener; }

    bool clearPending() const override { return listing_->clearPending(); }
    bool bytesGone() const override { return listing_->bytesGone(); }
    QString goneNotice() const override { return listing_->goneNotice(); }
    bool showsProgress() const override { return listing_->showsProgress(); }
    Progress progress() const override;
    int indexedPercent() const override { return listing_->indexedPercent(); }
    void setScreenLines(int lines) override { listing_->setScreenLines(lines); }
    bool isIndexing() const override { return listing_->isIndexing(); }
    bool indexCountsOnly() const override { return listing_->indexCountsOnly(); }
    bool isReplacing() const override { return listing_->isReplacing(); }
    bool hasFile() const override { return listing_->lines().file() != nullptr; }
    std::int64_t indexingFrom() const override { return listing_->indexingFrom(); }
    std::int64_t indexTarget() const override { return listing_->indexTarget(); }
    std::int64_t partFirst() const override { return listing_->lines().first(); }
    std::int64_t partEnd() const override { return listing_->lines().end(); }
    bool shownFromStart() const override { return listing_->shownFromStart(); }
    bool showMoreBefore() override { return listing_->showMoreBefore(); }
    bool showMoreAfter() override { return listing_->showMoreAfter(); }
    void showIndexedStart() override { listing_->showIndexedStart(); }
    void showIndexedEnd() override { listing_->showIndexedEnd(); }
    void showIndexedAt(std::int64_t offset) override { listing_->showIndexedAt(offset); }
    std::int64_t moreLines() const override { return Listing::kMoreLines; }

private:
    Listing* listing_;
    lines::RowsListener* listener_ = nullptr;
};

} // namespace follow
