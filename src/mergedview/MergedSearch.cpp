#include "MergedSearch.h"

#include "MergedView.h"
#include "follow/Listing.h"
#include "textlist/LogView.h"

#include <algorithm>
#include <atomic>

namespace mergedview {

using follow::Listing;

namespace {

// One log's matches as they are mapped: its matching lines, how many of its lines the merge
// holds (none for a stale log: its rows there are of its old lines) and how many are searched.
struct LogMatches {
    search::LineSet lines;
    std::int64_t merged = 0;
    std::int64_t decided = 0;
};

// The merged rows of the logs' matches, ascending, and the rows before which all are decided,
// from the keys of the order (shared copies); none when cancel was set.
std::optional<std::pair<std::vector<std::int64_t>, std::int64_t>>
mapMatches(const std::vector<merge::LogKeys>& keys, const std::vector<LogMatches>& logs, std::int64_t rowCount,
           const std::atomic<bool>& cancel)
{
    std::vector<std::int64_t> rows;
    std::int64_t covered = rowCount;
    for (int log = 0; log < static_cast<int>(logs.size()); ++log) {
        const LogMatches& l = logs[static_cast<std::size_t>(log)];
        // Only the lines merged so far have rows; those not searched yet bound what is decided.
        for (std::size_t i = 0; i < l.lines.size() && l.lines.at(i) < l.merged; ++i) {
            if (i % 4096 == 4095 && cancel.load(std::memory_order_relaxed))
                return std::nullopt;
            rows.push_back(merge::MergedOrder::rowIn(keys, log, l.lines.at(i)));
        }
        if (l.decided < l.merged)
            covered = std::min(covered, merge::MergedOrder::rowIn(keys, log, l.decided));
    }
    std::sort(rows.begin(), rows.end());
    return std::pair(std::move(rows), covered);
}

} // namespace

MergedSearch::MergedSearch(MergedView* merged, QObject* parent) : QObject(parent), merged_(merged)
{
    pace_.setSingleShot(true);
    pace_.setInterval(100);
    connect(&pace_, &QTimer::timeout, this, [this] {
        if (rebuild(false))
            emit resultsChanged();
    });
    map_ = std::make_unique<search::LatestJob<int, Mapped>>(this);
    map_->onFinished = [this](const Mapped& mapped) { take(mapped); };
    logs_.resize(static_cast<std::size_t>(merged->sources()));
    for (int log = 0; log < merged->sources(); ++log) {
        Listing* list = merged->sourceList(log);
        if (!list)
            continue;
        Log& l = logs_[static_cast<std::size_t>(log)];
        l.search = std::make_unique<search::ListingSearch>(list);
        l.search->onProgress = [this, log](search::FileSearch::Progress&& p) { onProgress(log, std::move(p)); };
        l.search->onFinished = [this, log](const search::FileSearch::Outcome& o) { onFinished(log, o); };
        l.search->onSearchFrom = [this, log](std::int64_t line) {
            Log& g = logs_[static_cast<std::size_t>(log)];
            g.lines.eraseFrom(line); // the open last line is searched again, grown
            g.decided = std::min(g.decided, line);
        };
        // Connected after the merged view's own: the merge has taken a listing's lines (or
        // dropped a relisted log's) when its search hears of it.
        connect(list, &Listing::appended, this, [this, log] { onAppended(log); });
        connect(list, &Listing::cleared, this, [this, log] { onCleared(log); });
        connect(list, &Listing::goneLinesChanged, this, [this, log] {
            const search::ListingSearch* s = searchOf(log);
            if (active_ && s && !s->isRunning() && s->goneStale())
                startLog(log);
        });
        // The search holds the listing: it goes before the listing does.
        connect(list, &QObject::destroyed, this, [this, log] { forgetLog(log); });
    }
    // The logs show other text (escapes hidden or shown): their lines are searched again.
    if (textlist::LogView* view = merged->view())
        connect(view, &textlist::LogView::shownTextChanged, this, [this] {
            if (!active_)
                return;
            for (int log = 0; log < static_cast<int>(logs_.size()); ++log)
                startLog(log);
        });
    connect(merged, &MergedView::aboutToChange, this, &MergedSearch::rowsChanging);
    // Also when no search runs: the rows changed, which a view shown through a row map hears.
    connect(merged, &MergedView::changed, this, [this] {
        for (int log = 0; log < static_cast<int>(logs_.size()); ++log)
            if (logs_[static_cast<std::size_t>(log)].search && merged_->rows().isDropped(log))
                forgetLog(log); // it left the merge for good
        if (active_) {
            pace_.stop();
            rebuild(true);
        }
        emit resultsChanged();
    });
}

MergedSearch::~MergedSearch()
{
    for (Log& l : logs_)
        l.search.reset(); // waits for the workers, which read the logs' files
    map_.reset();
}

Listing* MergedSearch::listOf(int log) const
{
    if (!merged_ || merged_->rows().isDropped(log))
        return nullptr;
    return merged_->sourceList(log);
}

search::ListingSearch* MergedSearch::searchOf(int log) const
{
    return listOf(log) ? logs_[static_cast<std::size_t>(log)].search.get() : nullptr;
}

bool MergedSearch::isRunning() const
{
    return map_->isRunning() ||
           std::any_of(logs_.begin(), logs_.end(), [](const Log& l) { return l.search && l.search->isRunning(); });
}

void MergedSearch::start(const search::Pattern& pattern)
{
    pattern_ = pattern;
    active_ = true;
    for (int log = 0; log < static_cast<int>(logs_.size()); ++log)
        startLog(log);
    if (rebuild(false))
        emit resultsChanged();
    if (!isRunning())
        emit finished();
}

void MergedSearch::cancel()
{
    active_ = false;
    pace_.stop();
    map_->cancel();
    moved_ = false;
    for (Log& l : logs_) {
        if (l.search)
            l.search->forget();
        l.lines.clear();
        l.decided = 0;
    }
    rows_.clear();
    covered_ = 0;
}

void MergedSearch::startLog(int log)
{
    Log& l = logs_[static_cast<std::size_t>(log)];
    l.lines.clear();
    l.decided = 0;
    search::ListingSearch* s = searchOf(log);
    if (!s)
        return;
    s->begin(pattern_, merged_->escapes());
    const lines::ListedStretch& stretch = s->stretch();
    // With nothing listed yet, the first listing is searched as it is appended.
    if (listOf(log)->lines().lineCount() > 0 && !stretch.path.empty())
        s->search({{stretch.first, 0, stretch.end}});
}

void MergedSearch::forgetLog(int log)
{
    Log& l = logs_[static_cast<std::size_t>(log)];
    l.search.reset();
    l.lines.clear();
    l.decided = 0;
}

void MergedSearch::onProgress(int log, search::FileSearch::Progress&& p)
{
    Log& l = logs_[static_cast<std::size_t>(log)];
    for (std::int64_t line : p.lines)
        if (l.lines.empty() || line > l.lines.back())
            l.lines.append(line);
    l.decided = std::max(l.decided, p.reachedLine);
    if (!pace_.isActive())
        pace_.start();
}

void MergedSearch::onFinished(int log, const search::FileSearch::Outcome& outcome)
{
    Log& l = logs_[static_cast<std::size_t>(log)];
    search::ListingSearch* s = searchOf(log);
    if (!s)
        return;
    if (s->goneStale()) {
        startLog(log); // lines went gone behind the search: the results would not agree with them
        return;
    }
    // An incomplete search means the file changed under it (rotated, shrunk): the log is listed
    // again, and searched again then.
    l.decided = std::max(l.decided, s->ended(outcome));
    s->carryOn(outcome, true); // the lines appended meanwhile are searched now
    pace_.stop();
    if (rebuild(false))
        emit resultsChanged();
    if (!isRunning())
        emit finished();
}

void MergedSearch::onAppended(int log)
{
    search::ListingSearch* s = searchOf(log);
    if (active_ && s && !s->appended())
        startLog(log); // another stretch is listed now
}

void MergedSearch::onCleared(int log)
{
    if (!active_)
        return;
    Log& l = logs_[static_cast<std::size_t>(log)];
    if (l.search)
        l.search->forget();
    l.lines.clear();
    l.decided = 0;
    if (rebuild(false))
        emit resultsChanged();
    if (!isRunning())
        emit finished();
}

bool MergedSearch::rebuild(bool moved)
{
    if (!merged_) {
        map_->cancel();
        rows_.clear();
        covered_ = 0;
        return true;
    }
    const merge::MergedOrder& order = merged_->rows().order();
    std::vector<merge::LogKeys> keys;
    std::vector<LogMatches> logs(logs_.size());
    std::int64_t matches = 0;
    for (int log = 0; log < static_cast<int>(logs_.size()); ++log) {
        keys.push_back(order.keys(log)); // shares them
        const Log& l = logs_[static_cast<std::size_t>(log)];
        LogMatches& m = logs[static_cast<std::size_t>(log)];
        m.merged = merged_->isStale(log) ? 0 : order.lineCount(log);
        m.decided = l.decided;
        matches += static_cast<std::int64_t>(l.lines.lowerBound(m.merged));
    }
    // After an order built on the merged view's worker, whose rows moved in no way told, the
    // rows shown would be of other lines until the worker's came: they are mapped here.
    const bool untold = moved && !merged_->lastInsertion();
    if (matches <= merged_->limits().inlineMatches || untold) {
        map_->cancel();
        moved_ = false;
        for (std::size_t i = 0; i < logs.size(); ++i)
            logs[i].lines = logs_[i].lines;
        const std::atomic<bool> no{false};
        auto mapped = mapMatches(keys, logs, order.rowCount(), no);
        rows_ = std::move(mapped->first);
        covered_ = mapped->second;
        return true;
    }
    // The rows shown until the worker's come: moved as the merge moved them.
    if (moved) {
        moved_ = true;
        follow(*merged_->lastInsertion());
    }
    for (std::size_t i = 0; i < logs.size(); ++i)
        logs[i].lines = logs_[i].lines;
    map_->start([keys = std::move(keys), logs = std::move(logs), rows = order.rowCount()](
                    const std::atomic<bool>& cancel, const auto&) {
        Mapped out;
        if (auto mapped = mapMatches(keys, logs, rows, cancel)) {
            out.rows = std::make_shared<std::vector<std::int64_t>>(std::move(mapped->first));
            out.covered = mapped->second;
        }
        return out;
    });
    return false;
}

void MergedSearch::follow(const merge::Insertion& inserted)
{
    // Insertion::shifted for each row, in one pass: the rows ascend, so do the runs before them.
    std::size_t run = 0;
    std::int64_t before = 0;
    const std::vector<merge::RowRange>& ranges = inserted.ranges;
    for (std::int64_t& row : rows_) {
        while (run < ranges.size() && row >= ranges[run].first - before)
            before += ranges[run++].count;
        row += before;
    }
    // The lines merged in are not searched yet.
    covered_ = inserted.shifted(covered_);
    if (!ranges.empty())
        covered_ = std::min(covered_, ranges.front().first);
}

void MergedSearch::take(const Mapped& mapped)
{
    if (!mapped.rows)
        return; // cancelled
    if (moved_)
        emit rowsChanging(); // the rows shown were moved, not mapped: a place in them is kept again
    moved_ = false;
    rows_ = std::move(*mapped.rows);
    covered_ = mapped.covered;
    emit resultsChanged();
    if (!isRunning())
        emit finished();
}

merge::RowSource MergedSearch::sourceOf(std::int64_t row) const
{
    if (!merged_ || row < 0 || row >= merged_->rows().rowCount())
        return {-1, -1};
    return merged_->rows().order().at(row);
}

std::int64_t MergedSearch::rowOf(merge::RowSource source) const
{
    if (!merged_ || source.log < 0 || merged_->isStale(source.log))
        return -1;
    return merged_->rows().order().rowOf(source.log, source.line);
}

} // namespace mergedview
