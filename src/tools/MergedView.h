#pragma once
#include "merge/MergedRows.h"
#include "search/LatestJob.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace textlist {
class LogView;
}

namespace tools {

// At most inlineLines appended lines (and inlineBytes) are timed on the window's thread; more go
// to a worker, which hands them over chunkLines at a time (tests lower all three).
struct MergeLimits {
    std::int64_t inlineLines = 16 * 1024;
    std::int64_t inlineBytes = 4 * 1024 * 1024;
    std::int64_t chunkLines = 64 * 1024;
};

// A list that shows the lines of several other lists merged by time, and keeps them merged as
// those lists grow (appended lines go in their place), are listed again (rotated, truncated,
// cleared: the log's lines are merged again, the others stay) or close (their lines leave).
// The view keeps its top row's line, or follows the end when it showed the end.
//
// The times of a list's lines are read on a worker from a snapshot of the list, and handed
// back in chunks by queued calls, checked against the listing they were read for; only a few
// appended lines (a display step's worth) are timed on the window's thread. A chunk is merged
// once no other running worker can hand over lines that go before it, so a big merge fills the
// view as it goes, near the end of the order.
//
// While the view shows the rows through a filter's row map, the filter places the view and its
// selection once it has mapped the changed rows again.
class MergedView : public QObject {
    Q_OBJECT
public:
    struct Source {
        textlist::LogView* list;
        std::function<QString()> name; // asked whenever shown
    };
    using Limits = MergeLimits;
    // Shows sources' lines in view, which shows its rows until this is destroyed (before or
    // after the view).
    MergedView(textlist::LogView* view, std::vector<Source> sources, Limits limits = {});
    ~MergedView() override;

    merge::MergedRows& rows() { return *rows_; }
    int sources() const { return static_cast<int>(logs_.size()); }
    textlist::LogView* sourceList(int source) const;
    // Some lines are still being timed on a worker.
    bool isMerging() const;
    void setNamesShown(bool on);
    // The list is closing: its lines leave the merge now.
    void dropSource(const textlist::LogView* list);

    void setLimits(Limits limits) { limits_ = limits; }

signals:
    // Lines are about to be merged in or to leave the merge: the rows still have their old
    // order, so a place in them can be kept as a log's line.
    void aboutToChange();
    // Lines were merged in, or left the merge.
    void changed();

private:
    struct Timed {
        std::int64_t from = 0;
        std::vector<std::optional<std::int64_t>> times;
        bool complete = false;
    };
    struct Log {
        QPointer<textlist::LogView> list;
        std::int64_t timed = 0; // lines of the list timed so far: merged, then pending
        // Lines timed but not merged yet, while a worker of another log may still hand over
        // lines that go before them; and the keys the order gives the last merged and the
        // last timed line (the largest time so far).
        std::vector<std::optional<std::int64_t>> pending;
        std::int64_t mergedKey = merge::EarliestTime;
        std::int64_t timedKey = merge::EarliestTime;
        std::unique_ptr<search::LatestJob<Timed, Timed>> job;
    };
    void sync(int log);
    void take(int log, std::int64_t from, const std::vector<std::optional<std::int64_t>>& times);
    // Merges the pending lines that no running worker can put lines in front of: merged so,
    // the lines land near the end of the order, which is then rebuilt only there.
    void mergePending();
    void mergeIn(int log, std::span<const std::optional<std::int64_t>> times);
    void relist(int log, bool dropped);
    // The log's lines are to be timed again from its first.
    static void resetLog(Log& l);

    QPointer<textlist::LogView> view_;
    std::unique_ptr<merge::MergedRows> rows_;
    std::vector<Log> logs_;
    Limits limits_;
};

} // namespace tools
