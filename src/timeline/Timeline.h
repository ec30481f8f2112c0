#pragma once
#include "TimelineScan.h"
#include "search/LatestJob.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>
#include <vector>

namespace textlist {
class LogView;
}
namespace tools {
class LineHighlighter;
class LogFilter;
}

namespace timeline {

// The timeline of one log: its lines counted by time and by the highlight rule that coloured
// them, on a worker, while it is active (shown). It counts the whole list again when the list
// is emptied or relisted, the filter or the rules change; lines a listing appends are counted
// on from where the last count stopped, so a new bucket grows at the right while watching.
// With a filter on, it counts the lines the filter shows.
class Timeline : public QObject {
    Q_OBJECT
public:
    Timeline(textlist::LogView* view, tools::LogFilter* filter, const tools::LineHighlighter* highlights);

    textlist::LogView* view() const { return view_; }
    // Counts only while active; turned active, it brings itself up to date.
    void setActive(bool active);
    bool isActive() const { return active_; }
    // Counts the whole list again (the rules changed).
    void recount();

    const TimeBuckets& buckets() const { return buckets_; }
    bool isCounting() const { return job_.isRunning() || due_ != Due::None; }
    // A count was made over the list as it is now (or as it was before the lines appended since).
    bool hasCounted() const { return counted_; }

    // The colour and name of each class of line: 0 the lines no rule coloured, then each rule's.
    const std::vector<QColor>& colours() const { return colours_; }
    const std::vector<QString>& names() const { return names_; }
    // The offset from UTC local time has now, which aligns the buckets.
    std::int64_t localOffset() const { return offset_; }
    // A time as the chart tells it: "2026-12-16 09:30", with seconds where asked.
    QString timeText(std::int64_t micros, bool withSeconds) const;

    // Narrows the list to the lines of times [fromMicros, toMicros), with the find bar's own
    // filter (the lines from the first at or after from, up to the first at or after to, as a
    // binary search over their times finds them), shown as a removable entry in the bar.
    void filterTo(std::int64_t fromMicros, std::int64_t toMicros);

signals:
    void changed();

private:
    enum class Due { None, Tail, All };
    void ask(Due due);
    void start();
    void finished(const TimelineOutcome& outcome);
    merge::TimeContext context() const;

    textlist::LogView* view_;
    tools::LogFilter* filter_;
    const tools::LineHighlighter* highlights_;
    search::LatestJob<TimeBuckets, TimelineOutcome> job_;
    TimeBuckets buckets_;
    std::optional<TimelineState> state_;
    std::vector<QColor> colours_;
    std::vector<QString> names_;
    std::int64_t offset_ = 0;
    bool active_ = false;
    bool counted_ = false;
    bool runningTail_ = false;
    Due due_ = Due::All;
    QTimer soon_; // gathers the appends of one tick into one count
};

} // namespace timeline
