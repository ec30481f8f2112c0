// The overview strip's counts of the rules' lines: by the list's lines, carried on as the
// listing appends, and by the filter's rows.
#include "OverviewStrip.h"

#include "follow/Listing.h"
#include "textlist/LogView.h"

#include <algorithm>
#include <utility>

namespace overview {

// Rule lines, by the list's lines ------------------------------------------------------------

void OverviewStrip::restart()
{
    resetAlongIndex();
    startFull();
    startAlongIndex();
}

void OverviewStrip::dropCounts()
{
    lineJob_.cancel();
    lookJob_.cancel();
    looked_.reset();
    tailTimer_.stop();
    tailDue_ = false;
    lineBins_ = RuleBins(static_cast<int>(rules_.size()));
    tailLine_ = 0;
}

void OverviewStrip::startFull()
{
    dropCounts();
    rowsChanged(true);
    scheduleRefresh();
    const lines::FileLines& lines = listing_->lines();
    stretch_ = lines::ListedStretch::of(lines);
    if (!anyRule_ || lines.lineCount() == 0 || stretch_.path.empty())
        return; // the first listing starts the count
    if (alongIndexTakesOver()) {
        // The index became the list: what was counted along it is taken once its round ends.
        takingOver_ = true;
        if (!indexedJob_.isRunning())
            takeOverAlongIndex();
        return;
    }
    startTail();
}

void OverviewStrip::startTail()
{
    const lines::FileLines& lines = listing_->lines();
    stretch_.end = lines.end();
    // From the bin of the last line counted, which may have grown.
    CountRequest request = resumeRequest(lineBins_, lines.index(), tailLine_);
    request.snapshot = lines.snapshot(request.range.line);
    startCount(std::move(request));
}

void OverviewStrip::startCount(CountRequest request)
{
    request.patterns = patterns();
    request.escapes = view_->escapes();
    countFrom_ = request.fromRow;
    lineJob_.start([request = std::move(request)](const std::atomic<bool>& cancel, const std::function<void(int&&)>&) {
        return countRules(request, cancel);
    });
}

void OverviewStrip::onCounted(const RuleCount& count)
{
    const bool due = tailDue_;
    tailDue_ = false;
    if (!count.scan.complete)
        return; // the file changed under the count: its relisting counts again
    takeCount(lineBins_, count.bins, countFrom_);
    tailLine_ = count.scan.tailLine;
    looked_.reset();
    scheduleRefresh();
    if (due && listing_->lines().end() > stretch_.end)
        startTail();
}

void OverviewStrip::onCleared()
{
    if (!listing_->isReplacing())
        resetAlongIndex(); // emptied, not another part of the stretch (or the whole) shown
    dropCounts();
    stretch_ = {};
    rowsChanged(true);
    scheduleRefresh();
}

void OverviewStrip::onAppended()
{
    if (!anyRule_) {
        scheduleRefresh();
        return;
    }
    const lines::FileLines& lines = listing_->lines();
    if (!stretch_.continuedBy(lines)) {
        startFull(); // another stretch is listed now
        return;
    }
    scheduleRefresh();
    if (lines.end() == stretch_.end || tailTimer_.isActive())
        return;
    if (lineJob_.isRunning())
        tailDue_ = true;
    else
        tailTimer_.start();
}

// Rule lines, along the index of a big stretch -------------------------------------------------

void OverviewStrip::resetAlongIndex()
{
    indexedJob_.cancel();
    indexedTimer_.stop();
    indexed_ = IndexedCount{};
    indexed_.bins = RuleBins(static_cast<int>(rules_.size()));
    takingOver_ = false;
}

void OverviewStrip::startAlongIndex()
{
    resetAlongIndex();
    if (!anyRule_ || !listing_->isIndexing() || !countAlongIndex_)
        return;
    listing_->askIndexedSnapshot(0);
    indexedTimer_.start();
}

void OverviewStrip::pollAlongIndex()
{
    if (!listing_->isIndexing()) {
        indexedTimer_.stop();
        return;
    }
    if (indexedJob_.isRunning())
        return;
    std::optional<lines::ListSnapshot> snapshot = listing_->takeIndexedSnapshot(indexed_.line);
    if (snapshot && indexed_.bytes && snapshot->bytes != indexed_.bytes) {
        startAlongIndex(); // another stretch is indexed now
        return;
    }
    if (snapshot && snapshot->end <= indexed_.end)
        snapshot.reset(); // counted already: a later one is asked for
    std::optional<CountRequest> round = snapshot ? nextRound(indexed_, std::move(*snapshot)) : std::nullopt;
    if (!round) {
        listing_->askIndexedSnapshot(indexed_.line);
        return;
    }
    indexedTimer_.stop();
    round->patterns = patterns();
    round->escapes = view_->escapes();
    // The index's reader and indexer take two of the threads a count would have.
    round->threads = std::max(1, round->threads - 2);
    indexedRound_ = round->range;
    indexedJob_.start([round = std::move(*round)](const std::atomic<bool>& cancel, const std::function<void(int&&)>&) {
        return countRules(round, cancel);
    });
}

void OverviewStrip::onCountedAlongIndex(const RuleCount& count)
{
    if (!count.scan.complete) {
        // The file changed under the index: it is listed again, and counted then.
        const bool taking = takingOver_;
        resetAlongIndex();
        if (taking)
            startFull();
        return;
    }
    takeRound(indexed_, indexedRound_, count);
    if (takingOver_) {
        takeOverAlongIndex();
        return;
    }
    listing_->askIndexedSnapshot(indexed_.line);
    indexedTimer_.start();
}

bool OverviewStrip::alongIndexTakesOver() const
{
    return indexed_.bytes && !listing_->isIndexing() && listing_->lines().listedBytes() == indexed_.bytes;
}

void OverviewStrip::takeOverAlongIndex()
{
    if (!alongIndexTakesOver()) {
        resetAlongIndex();
        startFull();
        return;
    }
    lineBins_ = std::move(indexed_.bins);
    tailLine_ = indexed_.line;
    resetAlongIndex();
    looked_.reset();
    scheduleRefresh();
    startTail(); // the lines after those, from the bin that holds the first of them
}

// Rule lines, by the filter's rows -----------------------------------------------------------

void OverviewStrip::rowsChanged(bool reset)
{
    rowsReset_ = rowsReset_ || reset;
    if (reset) {
        rowJob_.cancel();
        rowBins_ = RuleBins(static_cast<int>(rules_.size()));
        rowsOf_ = nullptr;
        rowsCovered_ = 0;
        looked_.reset();
        scheduleRefresh();
    }
    if (!view_->rowMap() || !anyRule_)
        return;
    if (rowJob_.isRunning())
        rowsDue_ = true;
    else if (!rowsTimer_.isActive())
        rowsTimer_.start(reset ? 0 : kTailEveryMs);
}

void OverviewStrip::startRows()
{
    const search::RowMap* map = view_->rowMap();
    const lines::FileLines& lines = listing_->lines();
    if (!map || !anyRule_)
        return;
    const search::RowMap* counted = std::exchange(rowsOf_, map);
    const std::int64_t countedCovered = std::exchange(rowsCovered_, map->covered());
    if (lines.lineCount() == 0 || lines.path().empty())
        return; // counted from the start once there are lines
    auto rows = std::make_shared<const search::RowMap>(*map);
    const std::int64_t listLines = lines.lineCount();
    const std::int64_t rowCount = rows->rowCount(listLines);
    std::int64_t fromRow = 0;
    if (!rowsReset_ && counted == map) {
        // Rows are only added at the end, but the lines the filter decided last may be decided
        // again (the open last line grew), with the context around them.
        const std::int64_t again = countedCovered - 1 - search::RowMap::kMaxContext;
        fromRow = std::min(rowBins_.rows(), again <= 0 ? 0 : rows->nearestRow(again, listLines));
        fromRow = rowBins_.firstRow(rowBins_.binOf(std::max<std::int64_t>(0, fromRow)));
        if (fromRow > rowCount)
            fromRow = 0;
    }
    if (fromRow == 0)
        rowBins_ = RuleBins(static_cast<int>(rules_.size()));
    rowsReset_ = false;
    rowsFrom_ = fromRow;
    if (fromRow >= rowCount && rowBins_.rows() >= rowCount)
        return;
    CountRequest request;
    request.patterns = patterns();
    request.escapes = view_->escapes();
    request.lines = listLines;
    request.fromLine = fromRow < rowCount ? rows->lineAt(fromRow) : listLines;
    const lines::LineIndex::LineStart start = lines.index().checkpointOf(request.fromLine);
    request.range = {start.offset, start.line, lines.end()};
    request.snapshot = lines.snapshot(start.line);
    request.rows = std::move(rows);
    request.fromRow = fromRow;
    rowJob_.start([request = std::move(request)](const std::atomic<bool>& cancel, const std::function<void(int&&)>&) {
        return countRules(request, cancel);
    });
}

void OverviewStrip::onRowsCounted(const RuleCount& count)
{
    if (count.scan.complete) {
        takeCount(rowBins_, count.bins, rowsFrom_);
        looked_.reset();
        scheduleRefresh();
    } else {
        rowsReset_ = true;
    }
    if (rowsDue_) {
        rowsDue_ = false;
        rowsTimer_.start(kTailEveryMs);
    }
}

} // namespace overview
