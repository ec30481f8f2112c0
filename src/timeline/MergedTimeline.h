#pragma once
#include "Timeline.h"
#include "TimelineModel.h"

#include <QPointer>
#include <QTimer>
#include <vector>

namespace highlight {
class LineHighlighter;
}
namespace mergedview {
class MergedView;
}

namespace timeline {

// The timeline of a merged view: each of its logs' lines counted as that log's own timeline
// counts them (every line, whatever the log's tab filters), on workers, the appended ones on
// from where the count stopped; its buckets are their sum, widened to the widest width among
// them, and a bucket's first line is the first merged row among the logs' first lines in it.
// A log listed again, appended to or closed changes the sum, as do lines merging in.
class MergedTimeline : public TimelineModel {
    Q_OBJECT
public:
    // Counts the logs merged shows in view (its parent), each in the list that shows it (lists,
    // one a source of merged, none for a source that has none); merged may go first, which
    // empties the sum.
    MergedTimeline(textlist::LogView* view, mergedview::MergedView* merged, const std::vector<textlist::LogView*>& lists,
                   const highlight::LineHighlighter* highlights);
    ~MergedTimeline() override;

    textlist::LogView* view() const override { return view_; }
    void setActive(bool active) override;
    bool isActive() const override { return active_; }
    void recount() override;

    const TimeBuckets& buckets() const override { return buckets_; }
    bool isCounting() const override;
    bool hasCounted() const override;

    // The count of the merged view's log `source` (null once its list is gone).
    const Timeline* sourceTimeline(int source) const;

private:
    // The logs' counts summed again, at the next turn of the event loop.
    void sumSoon() { soon_.start(); }
    void sum();
    // The counts of the logs still in the merge.
    std::vector<std::pair<int, const Timeline*>> live() const;

    textlist::LogView* view_;
    QPointer<mergedview::MergedView> merged_;
    std::vector<QPointer<Timeline>> counts_; // one per log of the merge, children of the logs' lists
    TimeBuckets buckets_;
    bool active_ = false;
    QTimer soon_;
};

} // namespace timeline
