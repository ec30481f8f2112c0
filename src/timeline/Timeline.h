#pragma once
#include "TimelineModel.h"
#include "TimelineScan.h"
#include "search/LatestJob.h"
#include "tools/GoToTimeSearch.h"

#include <QTimer>
#include <optional>
#include <vector>

namespace follow {
class Listing;
}
namespace textlist {
class LogView;
}
namespace highlight {
class LineHighlighter;
}
namespace tools {
class LogFilter;
}

namespace timeline {

// The timeline of one log: its lines counted by time and by the highlight rule that coloured
// them, on a worker, while it is active (shown). It counts the whole list again when the list
// is emptied or relisted, the filter or the rules change; lines a listing appends are counted
// on from where the last count stopped, so a new bucket grows at the right while watching.
// With a filter, it counts the lines the filter shows; without one (a log of a merged view),
// every line.
class Timeline : public TimelineModel {
    Q_OBJECT
public:
    // Counts the lines of listing, which view shows; filter may be null.
    Timeline(textlist::LogView* view, follow::Listing* listing, tools::LogFilter* filter,
             const highlight::LineHighlighter* highlights);

    textlist::LogView* view() const override { return view_; }
    void setActive(bool active) override;
    bool isActive() const override { return active_; }
    void recount() override;

    const TimeBuckets& buckets() const override { return buckets_; }
    bool isCounting() const override { return job_.isRunning() || due_ != Due::None; }
    bool hasCounted() const override { return counted_; }

    // Narrows the list to the lines of times [fromMicros, toMicros), with the find bar's own
    // filter (the lines from the first at or after from, up to the first at or after to, as a
    // binary search over their times finds them on a worker), shown as a removable entry in the
    // bar. Another range asked for meanwhile, or the list emptied, ends the search running.
    bool narrowsByTime() const override { return filter_ != nullptr; }
    void filterTo(std::int64_t fromMicros, std::int64_t toMicros) override;
    bool isNarrowing() const override { return narrowing_->isRunning(); }

private:
    enum class Due { None, Tail, All };
    void ask(Due due);
    void start();
    void finished(const TimelineOutcome& outcome);
    merge::TimeContext context() const;
    void narrowTo(const tools::TimesFound& found);

    textlist::LogView* view_;
    follow::Listing* listing_; // what the view shows
    tools::LogFilter* filter_;
    const highlight::LineHighlighter* highlights_;
    search::LatestJob<TimeBuckets, TimelineOutcome> job_;
    TimeBuckets buckets_;
    std::optional<TimelineState> state_;
    bool active_ = false;
    bool counted_ = false;
    bool runningTail_ = false;
    Due due_ = Due::All;
    QTimer soon_; // gathers the appends of one tick into one count
    tools::GoToTimeSearch* narrowing_; // the lines of the range asked for
    std::int64_t narrowFrom_ = 0;      // that range
    std::int64_t narrowTo_ = 0;
};

} // namespace timeline
