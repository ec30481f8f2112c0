// Find's search and its results: the whole list searched from a line on and wrapping, lines
// appended searched as they come, the search along a big log's index taken over, the count and
// progress the bar says.
#include "LogFind.h"

#include "AlongIndex.h"
#include "FindBar.h"
#include "mergedview/MergedSearch.h"
#include "search/Narrowing.h"
#include "follow/Listing.h"
#include "textlist/LogView.h"
#include "textlist/SizeText.h"

#include <QTimer>

namespace tools {

using textlist::LogView;
using textlist::TextPoint;
using textlist::TextSelection;

namespace {

QString grouped(std::size_t n)
{
    return textlist::grouped(static_cast<std::int64_t>(n));
}

QString foundText(std::size_t n)
{
    return n == 0 ? LogFind::tr("none") : grouped(n);
}

} // namespace

bool LogFind::isSearching() const
{
    return search_.isRunning() || (merged_ && merged_->isRunning());
}

void LogFind::takeMerged()
{
    // The current match stays on its line, wherever the merge moved it.
    if (currentSource_) {
        const std::int64_t row = merged_->rowOf(*currentSource_);
        currentSource_.reset();
        const auto c = highlights_.current();
        highlights_.setCurrent(c && row >= 0 ? std::optional(FindHighlights::Current{row, c->start, c->length}) : std::nullopt);
    }
    before_.clear();
    after_.clear();
    for (std::int64_t row : merged_->rows())
        after_.append(row);
    split_ = 0;
    coveredBefore_ = 0;
    coveredAfter_ = merged_->covered();
    emit matchesChanged();
    resolvePending();
    updateStatus();
}

std::int64_t LogFind::matchLine(std::size_t index) const
{
    return index < before_.size() ? before_.at(index) : after_.at(index - before_.size());
}

std::int64_t LogFind::nextMatchLine(std::int64_t line) const
{
    const std::size_t i = lowerBound(line);
    return i < matchCount() ? matchLine(i) : -1;
}

void LogFind::cancelSearch()
{
    search_.cancel();
    if (merged_)
        merged_->cancel();
    currentSource_.reset();
    statusTimer_.stop();
    before_.clear();
    after_.clear();
    coveredBefore_ = coveredAfter_ = 0;
    searchError_.clear();
    emit matchesChanged();
}

void LogFind::startFull(bool narrow)
{
    if (merged_) {
        // Each log is searched whole in its own list: the matches count from the first row.
        cancelSearch();
        active_ = true;
        split_ = 0;
        runClock_.invalidate();
        merged_->start(matcher_.pattern());
        return;
    }
    const lines::FileLines& lines = listing_->lines();
    // The lines the complete search before matched, where the new pattern can only match
    // among them, in the listing it searched.
    narrow = narrow && active_ && search_.completeFor(view_->escapes()) && searchError_.isEmpty() && !search_.tailDue();
    search::LineSet earlier[2]; // lines before the old split, and from it on
    const std::int64_t earlierSplit = split_;
    if (narrow) {
        std::swap(earlier[0], before_);
        std::swap(earlier[1], after_);
    }
    cancelSearch();
    active_ = true;
    search_.begin(matcher_.pattern(), view_->escapes());
    const lines::ListedStretch& stretch = search_.stretch();
    followIndex(search_.alongIndex(), listing_, view_->escapes(), matcher_.pattern());
    split_ = std::min(view_->topLine(), lines.lineCount());
    if (lines.lineCount() == 0 || stretch.path.empty()) {
        split_ = 0;
        return; // nothing listed yet: the first listing starts the search
    }
    splitOffset_ = listing_->lineStartOffset(split_);
    if (splitOffset_ == stretch.first)
        split_ = 0; // the top line's bytes are gone: search from the first line
    coveredAfter_ = split_;
    std::vector<search::SearchRange> ranges{{splitOffset_, split_, stretch.end}};
    if (split_ > 0)
        ranges.push_back({stretch.first, 0, splitOffset_});
    firstBeforeRange_ = 1;
    if (narrow) {
        const auto firstFrom = [&](std::int64_t line) -> std::int64_t {
            const search::LineSet& set = earlier[line < earlierSplit ? 0 : 1];
            const std::size_t i = set.lowerBound(line);
            if (i < set.size())
                return set.at(i);
            if (line < earlierSplit && !earlier[1].empty())
                return earlier[1].at(0);
            return -1;
        };
        const lines::LineIndex& index = lines.index();
        const lines::LineIndex::LineStart top{0, stretch.first};
        const lines::LineIndex::LineStart split{split_, splitOffset_};
        const lines::LineIndex::LineStart end{lines.lineCount(), stretch.end};
        ranges = search::rangesAround(index, split, end, firstFrom);
        firstBeforeRange_ = ranges.size();
        if (split_ > 0) {
            const std::vector<search::SearchRange> wrapped = search::rangesAround(index, top, split, firstFrom);
            ranges.insert(ranges.end(), wrapped.begin(), wrapped.end());
        }
    }
    bytesTotal_ = stretch.end - stretch.first;
    bytesAfter_ = bytesBefore_ = 0;
    runClock_.start();
    statusTimer_.start();
    search_.search(std::move(ranges));
}

bool LogFind::takeIndexingSearch()
{
    std::optional<search::ListingSearch::Taken> taken = search_.takeIndex(matcher_.pattern(), view_->escapes());
    if (!taken)
        return false;
    cancelSearch();
    active_ = true;
    split_ = 0;
    after_ = std::move(taken->found);
    coveredAfter_ = taken->line;
    search_.searchAfterTaken(*taken);
    // What is left may be gigabytes: its progress shows as a full search's does.
    const lines::ListedStretch& stretch = search_.stretch();
    splitOffset_ = stretch.first;
    bytesTotal_ = stretch.end - stretch.first;
    bytesAfter_ = taken->offset - stretch.first;
    bytesBefore_ = 0;
    runClock_.start();
    statusTimer_.start();
    emit matchesChanged();
    return true;
}

void LogFind::onProgress(search::FileSearch::Progress&& p)
{
    const bool after = static_cast<std::size_t>(p.range) < firstBeforeRange_;
    search::LineSet& set = after ? after_ : before_;
    for (std::int64_t line : p.lines)
        if (set.empty() || line > set.back())
            set.append(line);
    if (after) {
        coveredAfter_ = std::max(coveredAfter_, p.reachedLine);
        if (!tailRun())
            bytesAfter_ = p.reachedOffset - splitOffset_;
    } else {
        coveredBefore_ = std::max(coveredBefore_, p.reachedLine);
        bytesBefore_ = p.reachedOffset - search_.stretch().first;
    }
    if (!p.lines.empty())
        emit matchesChanged();
    resolvePending();
    updateStatus();
}

void LogFind::onFinished(const search::FileSearch::Outcome& outcome)
{
    statusTimer_.stop();
    if (active_ && search_.goneStale()) {
        searchAgainIfGone();
        return;
    }
    const std::int64_t reached = search_.ended(outcome);
    if (outcome.complete) {
        coveredBefore_ = std::max(coveredBefore_, split_);
        coveredAfter_ = std::max(coveredAfter_, reached);
    } else {
        // The file changed under the search (rotated, shrunk): the display step lists it
        // again, and the search starts over then.
        searchError_ = outcome.error;
    }
    search_.carryOn(outcome, active_);
    resolvePending();
    updateStatus();
    emit searchFinished();
}

void LogFind::searchAgainIfGone()
{
    if (!active_ || !search_.goneStale())
        return;
    highlights_.setCurrent(std::nullopt);
    pending_.reset();
    startFull();
    updateStatus();
}

void LogFind::onCleared()
{
    if (!active_)
        return;
    cancelSearch();
    highlights_.setCurrent(std::nullopt);
    pending_.reset();
    search_.forget();
    updateStatus();
}

void LogFind::onAppended()
{
    if (!active_)
        return;
    if (!search_.appended()) {
        // The whole log is listed now (its index taken, searched along it or not yet), or
        // another stretch. The view places itself among the lines after this signal, keeping
        // the selection when they are the same lines renumbered; the match to show is looked
        // for from there: from the selection it kept (the current match, if there was one),
        // else from its top line, or where the new search starts.
        const bool taken = takeIndexingSearch();
        if (!taken)
            startFull();
        pending_.reset();
        const search::Pattern pattern = matcher_.pattern();
        QTimer::singleShot(0, this, [this, pattern, taken] {
            if (!active_ || !(matcher_.pattern() == pattern) || pending_ || highlights_.current())
                return;
            const TextSelection& s = view_->selection();
            const TextPoint top = taken ? TextPoint{std::min(view_->topLine(), view_->lineCount()), 0} : TextPoint{split_, 0};
            pending_ = Pending{true, s.isEmpty() ? top : s.begin()};
            resolvePending();
            updateStatus();
        });
        updateStatus();
    }
}

bool LogFind::covered(std::int64_t from, std::int64_t to) const
{
    // [from, to) lies in [0, coveredBefore_) and [split_, coveredAfter_).
    const std::int64_t lowEnd = std::min(to, split_);
    if (from < lowEnd && lowEnd > coveredBefore_)
        return false;
    const std::int64_t highStart = std::max(from, split_);
    return highStart >= to || to <= coveredAfter_;
}

std::size_t LogFind::lowerBound(std::int64_t line) const
{
    return line < split_ ? before_.lowerBound(line) : before_.size() + after_.lowerBound(line);
}

bool LogFind::isMatch(std::int64_t line) const
{
    const std::size_t i = lowerBound(line);
    return i < matchCount() && matchLine(i) == line;
}

void LogFind::updateStatus()
{
    if (pattern().text.isEmpty()) {
        bar_->setStatus({});
        return;
    }
    if (!pause_.isActive() && !matcher_.error().isEmpty() && matcher_.pattern() == pattern()) {
        bar_->setStatus(matcher_.error(), true);
        return;
    }
    const std::size_t count = matchCount();
    QString text;
    if (isSearching() && !tailRun() && runClock_.isValid() && runClock_.elapsed() >= kProgressAfterMs) {
        const double done = static_cast<double>(bytesAfter_ + bytesBefore_) / static_cast<double>(std::max<std::int64_t>(1, bytesTotal_));
        text = tr("Searching… %1%").arg(static_cast<int>(100 * done));
        if (count > 0)
            text += tr(" (%1 found)").arg(grouped(count));
    } else if (!active_ || (count == 0 && isSearching())) {
        text.clear();
    } else if (count == 0) {
        text = tr("No matches");
    } else if (const auto& c = highlights_.current()) {
        text = tr("%1 of %2").arg(grouped(lowerBound(c->line) + 1), grouped(count));
        if (!wrapNote_.isEmpty())
            text = wrapNote_ + QStringLiteral(" · ") + text;
    } else {
        text = count == 1 ? tr("1 match") : tr("%1 matches").arg(grouped(count));
    }
    // A big log still being indexed lists only a part of it: what was found is of that part,
    // and the whole log is searched once it is indexed.
    if (listing_->isIndexing() && !listing_->indexCountsOnly() && active_ && !text.isEmpty()) {
        if (search_.alongIndex().isEmpty()) // nothing searched along the index yet, or cleared meanwhile
            text = tr("%1 shown · the whole log when indexed (%2%)").arg(text).arg(listing_->indexedPercent());
        else
            text = tr("%1 shown · %2 found in %3")
                       .arg(text, foundText(search_.alongIndex().foundCount()), searchedPart(search_.alongIndex(), listing_));
    }
    bar_->setStatus(text);
}

} // namespace tools
