#include "MergedSearch.h"

#include "MergedView.h"
#include "follow/Listing.h"
#include "textlist/LogView.h"

#include <algorithm>

namespace mergedview {

using follow::Listing;

MergedSearch::MergedSearch(MergedView* merged, QObject* parent) : QObject(parent), merged_(merged)
{
    pace_.setSingleShot(true);
    pace_.setInterval(100);
    connect(&pace_, &QTimer::timeout, this, [this] {
        rebuild();
        emit resultsChanged();
    });
    logs_.resize(static_cast<std::size_t>(merged->sources()));
    for (int log = 0; log < merged->sources(); ++log) {
        Log& l = logs_[static_cast<std::size_t>(log)];
        l.searcher = std::make_unique<search::Searcher>(this);
        l.searcher->onProgress = [this, log](search::FileSearch::Progress&& p) { onProgress(log, std::move(p)); };
        l.searcher->onFinished = [this, log](const search::FileSearch::Outcome& o) { onFinished(log, o); };
        Listing* list = merged->sourceList(log);
        if (!list)
            continue;
        // Connected after the merged view's own: the merge has taken a listing's lines (or
        // dropped a relisted log's) when its search hears of it.
        connect(list, &Listing::appended, this, [this, log] { onAppended(log); });
        connect(list, &Listing::cleared, this, [this, log] { onCleared(log); });
        connect(list, &Listing::goneLinesChanged, this, [this, log] {
            const Log& g = logs_[static_cast<std::size_t>(log)];
            if (active_ && !g.searcher->isRunning() && listOf(log) && listOf(log)->lines().goneBlocks() != g.goneAgreed)
                startLog(log);
        });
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
        if (active_) {
            pace_.stop();
            rebuild();
        }
        emit resultsChanged();
    });
}

MergedSearch::~MergedSearch()
{
    for (Log& l : logs_)
        l.searcher.reset(); // waits for the workers, which read the logs' files
}

Listing* MergedSearch::listOf(int log) const
{
    if (!merged_ || merged_->rows().isDropped(log))
        return nullptr;
    return merged_->sourceList(log);
}

bool MergedSearch::isRunning() const
{
    return std::any_of(logs_.begin(), logs_.end(), [](const Log& l) { return l.searcher->isRunning(); });
}

void MergedSearch::start(const search::Pattern& pattern)
{
    pattern_ = pattern;
    active_ = true;
    for (int log = 0; log < static_cast<int>(logs_.size()); ++log)
        startLog(log);
    rebuild();
    emit resultsChanged();
    if (!isRunning())
        emit finished();
}

void MergedSearch::cancel()
{
    active_ = false;
    pace_.stop();
    for (Log& l : logs_) {
        l.searcher->cancel();
        l.lines.clear();
        l.decided = 0;
        l.tailDue = false;
        l.stretch = {};
    }
    rows_.clear();
    covered_ = 0;
}

void MergedSearch::startLog(int log)
{
    Log& l = logs_[static_cast<std::size_t>(log)];
    l.searcher->cancel();
    l.lines.clear();
    l.decided = 0;
    l.tailDue = false;
    Listing* list = listOf(log);
    if (!list) {
        l.stretch = {};
        return;
    }
    const lines::FileLines& lines = list->lines();
    l.stretch = lines::ListedStretch::of(lines);
    l.tailOffset = l.stretch.first;
    l.tailLine = 0;
    l.goneAgreed = lines.goneBlocks();
    l.goneFoundRun = 0;
    if (lines.lineCount() > 0 && !l.stretch.path.empty())
        l.searcher->start(pattern_, lines.snapshot(), {{l.stretch.first, 0, l.stretch.end}}, merged_->escapes());
    else
        l.tailOffset = lines.end(); // nothing listed yet: the first listing is searched
}

void MergedSearch::startTail(int log)
{
    Log& l = logs_[static_cast<std::size_t>(log)];
    Listing* list = listOf(log);
    if (!list)
        return;
    const lines::FileLines& lines = list->lines();
    l.lines.eraseFrom(l.tailLine); // the open last line is searched again, grown
    l.decided = std::min(l.decided, l.tailLine);
    l.stretch.end = lines.end();
    l.goneFoundRun = 0;
    l.searcher->start(pattern_, lines.snapshot(l.tailLine), {{l.tailOffset, l.tailLine, l.stretch.end}},
                      merged_->escapes());
}

void MergedSearch::onProgress(int log, search::FileSearch::Progress&& p)
{
    Log& l = logs_[static_cast<std::size_t>(log)];
    Listing* list = listOf(log);
    if (!list)
        return;
    l.goneAgreed += p.goneFound - l.goneFoundRun;
    l.goneFoundRun = p.goneFound;
    if (p.bytesMoved)
        list->reportGoneBytes();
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
    Listing* list = listOf(log);
    if (!list)
        return;
    if (list->lines().goneBlocks() != l.goneAgreed) {
        startLog(log); // lines went gone behind the search: the results would not agree with them
        return;
    }
    if (outcome.complete) {
        l.tailOffset = outcome.tailOffset;
        l.tailLine = outcome.tailLine;
        l.decided = std::max(l.decided, l.tailLine + (l.tailOffset < l.stretch.end ? 1 : 0));
    }
    // An incomplete search means the file changed under it (rotated, shrunk): the log is listed
    // again, and searched again then.
    if (l.tailDue && outcome.complete && list->lines().end() > l.stretch.end) {
        l.tailDue = false;
        startTail(log);
    }
    pace_.stop();
    rebuild();
    emit resultsChanged();
    if (!isRunning())
        emit finished();
}

void MergedSearch::onAppended(int log)
{
    Log& l = logs_[static_cast<std::size_t>(log)];
    Listing* list = listOf(log);
    if (!active_ || !list)
        return;
    const lines::FileLines& lines = list->lines();
    if (!l.stretch.continuedBy(lines)) {
        startLog(log); // another stretch is listed now
        return;
    }
    if (lines.end() == l.stretch.end)
        return;
    if (l.searcher->isRunning())
        l.tailDue = true;
    else
        startTail(log);
}

void MergedSearch::onCleared(int log)
{
    if (!active_)
        return;
    Log& l = logs_[static_cast<std::size_t>(log)];
    l.searcher->cancel();
    l.lines.clear();
    l.decided = 0;
    l.tailDue = false;
    l.stretch = {};
    rebuild();
    emit resultsChanged();
    if (!isRunning())
        emit finished();
}

void MergedSearch::rebuild()
{
    rows_.clear();
    covered_ = 0;
    if (!merged_)
        return;
    const merge::MergedOrder& order = merged_->rows().order();
    covered_ = order.rowCount();
    for (int log = 0; log < static_cast<int>(logs_.size()); ++log) {
        const Log& l = logs_[static_cast<std::size_t>(log)];
        // Only the lines merged so far have rows; those not searched yet bound what is decided.
        const std::int64_t merged = order.lineCount(log);
        for (std::size_t i = 0; i < l.lines.size() && l.lines.at(i) < merged; ++i)
            rows_.push_back(order.rowOf(log, l.lines.at(i)));
        if (l.decided < merged)
            covered_ = std::min(covered_, order.rowOf(log, l.decided));
    }
    std::sort(rows_.begin(), rows_.end());
}

merge::RowSource MergedSearch::sourceOf(std::int64_t row) const
{
    if (!merged_ || row < 0 || row >= merged_->rows().rowCount())
        return {-1, -1};
    return merged_->rows().order().at(row);
}

std::int64_t MergedSearch::rowOf(merge::RowSource source) const
{
    if (!merged_ || source.log < 0)
        return -1;
    return merged_->rows().order().rowOf(source.log, source.line);
}

} // namespace mergedview
