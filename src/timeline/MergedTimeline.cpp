/*
 * Keeps one Timeline for each source that has a list and adds their buckets into one set. A
 * count's change, a change of the merged view and activation all go through sumSoon(), whose zero
 * timer folds a burst of signals into one sum(). The sum and the state queries take their logs
 * from live(), so they agree on which ones matter, while setActive() and recount() also reach
 * counts whose log was dropped from the merge.
 */
#include "MergedTimeline.h"

#include "textlist/LogView.h"
#include "mergedview/MergedView.h"

namespace timeline {

MergedTimeline::MergedTimeline(textlist::LogView* view, mergedview::MergedView* merged,
                               const std::vector<textlist::LogView*>& lists, const highlight::LineHighlighter* highlights)
    : TimelineModel(view), view_(view), merged_(merged)
{
    soon_.setSingleShot(true);
    soon_.setInterval(0);
    connect(&soon_, &QTimer::timeout, this, &MergedTimeline::sum);
    for (int i = 0; i < merged->sources(); ++i) {
        textlist::LogView* list = merged->sourceList(i) ? lists.at(static_cast<std::size_t>(i)) : nullptr;
        // The log's own count, in its list, so it goes with the list; no filter: every line.
        Timeline* count = list ? new Timeline(list, merged->sourceList(i), nullptr, highlights) : nullptr;
        counts_.emplace_back(count);
        if (count)
            connect(count, &TimelineModel::changed, this, &MergedTimeline::sumSoon);
    }
    // Merged lines move the rows the first lines are in.
    connect(merged, &mergedview::MergedView::changed, this, &MergedTimeline::sumSoon);
    names_.assign(1, tr("other"));
    colours_.assign(1, QColor());
}

MergedTimeline::~MergedTimeline()
{
    // A list deleted earlier took its count with it and left the QPointer null, and deleting null
    // does nothing.
    for (const QPointer<Timeline>& count : counts_)
        delete count.data(); // waits for its worker
}

const Timeline* MergedTimeline::sourceTimeline(int source) const
{
    return counts_.at(static_cast<std::size_t>(source)).data();
}

std::vector<std::pair<int, const Timeline*>> MergedTimeline::live() const
{
    std::vector<std::pair<int, const Timeline*>> out;
    if (!merged_)
        return out;
    // The index in counts_ is the source number, so sources without a list keep a null entry and
    // the numbers still fit rows().
    for (int i = 0; i < static_cast<int>(counts_.size()); ++i)
        if (const Timeline* count = counts_[static_cast<std::size_t>(i)]; count && !merged_->rows().isDropped(i))
            out.emplace_back(i, count);
    return out;
}

void MergedTimeline::setActive(bool active)
{
    active_ = active;
    for (const QPointer<Timeline>& count : counts_)
        if (count)
            count->setActive(active);
    if (active)
        sumSoon();
}

void MergedTimeline::recount()
{
    for (const QPointer<Timeline>& count : counts_)
        if (count)
            count->recount();
}

bool MergedTimeline::isCounting() const
{
    for (const auto& [source, count] : live())
        if (count->isCounting())
            return true;
    return soon_.isActive();
}

bool MergedTimeline::hasCounted() const
{
    for (const auto& [source, count] : live())
        if (!count->hasCounted())
            return false;
    // A sum still waiting would leave buckets_ behind the counts, so it is not done until the
    // timer has fired.
    return !soon_.isActive();
}

void MergedTimeline::sum()
{
    const std::vector<std::pair<int, const Timeline*>> counts = live();
    // The classes and offset of the newest rules' count; a count made with others (rules
    // changed, counted again soon) waits for its next count.
    const Timeline* lead = nullptr;
    for (const auto& [source, count] : counts)
        if (!count->colours().empty() && (!lead || count->colours().size() > lead->colours().size()))
            lead = count;
    // This also covers a merged view that is gone: live() is then empty, so merged_ is not
    // dereferenced below.
    if (!lead) {
        buckets_ = TimeBuckets();
        emit changed();
        return;
    }
    TimeBuckets total(static_cast<int>(lead->colours().size()), lead->buckets().offsetSeconds());
    for (const auto& [source, count] : counts) {
        const merge::MergedOrder& order = merged_->rows().order();
        const int log = source;
        // Line numbers of different logs do not compare, so each first line becomes its merged row
        // before the smallest is taken.
        total.merge(count->buckets(), [&order, log](std::int64_t line) { return order.rowOf(log, line); });
    }
    buckets_ = std::move(total);
    colours_ = lead->colours();
    names_ = lead->names();
    offset_ = lead->localOffset();
    emit changed();
}

} // namespace timeline
