#pragma once
#include "lines/ListSnapshot.h"
#include "merge/MergedRows.h"
#include "search/LatestJob.h"
#include "terminal/Escapes.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace follow {
class Listing;
}
namespace textlist {
class LogView;
}

namespace mergedview {

// A log that grew by at most inlineLines lines (and inlineBytes) has them timed and merged on
// the window's thread; more, and a worker builds the whole order again (tests lower both).
struct MergeLimits {
    std::int64_t inlineLines = 16 * 1024;
    std::int64_t inlineBytes = 4 * 1024 * 1024;
    // A search's matches, at most this many, are placed among the merged rows on the window's
    // thread; more, on a worker (see MergedSearch).
    std::int64_t inlineMatches = 16 * 1024;
    // Run on the worker before each build (tests hold a build there); none in the program.
    std::function<void()> beforeBuild = {};
};

// A list that shows the lines of several listings merged by time, and keeps them merged as
// those listings grow (appended lines go in their place), are listed again (rotated, truncated,
// cleared: the log's lines are merged again, the others stay) or close (their lines leave).
// The view keeps its top row's line, or follows the end when it showed the end.
//
// Only a few appended lines (a display step's worth) are timed and merged on the window's
// thread. Otherwise a worker times the new lines of every log that grew, from snapshots of the
// lists, side by side, and builds the complete order from the keys shown and the new ones; the
// window's thread takes it in place of the one shown if that has not changed since (the result
// carries the generation of the order it was built from). While it builds, lines listed
// meanwhile wait, and are merged once its order is shown; a log listed again or closed
// meanwhile cancels it, and it starts again from the order as changed.
//
// A log listed again (rotated, cleared, opened) or closing leaves the merge on the worker too:
// its rows in the order shown read as gone lines (never another listing's bytes) until the
// order built without its old lines, and with its new ones, takes that order's place.
//
// While the view shows the rows through a filter's row map, the filter places the view and its
// selection once it has mapped the changed rows again.
class MergedView : public QObject {
    Q_OBJECT
public:
    struct Source {
        follow::Listing* list;
        std::function<QString()> name; // asked whenever shown
    };
    using Limits = MergeLimits;
    // Shows sources' lines in view, which shows its rows until this is destroyed (before or
    // after the view).
    MergedView(textlist::LogView* view, std::vector<Source> sources, Limits limits = {});
    ~MergedView() override;

    merge::MergedRows& rows() { return *rows_; }
    // The view showing the rows (none once it is gone), and how it shows escapes: the merged
    // logs' lines are searched as it shows them.
    textlist::LogView* view() const;
    terminal::Escapes escapes() const;
    int sources() const { return static_cast<int>(lists_.size()); }
    follow::Listing* sourceList(int source) const;
    // A worker is building the order.
    bool isMerging() const;
    void setNamesShown(bool on);
    // The list is closing: its lines leave the merge (on the worker, see above).
    void dropSource(const follow::Listing* list);
    // The log was listed again or is closing since the order shown was built: its rows there
    // read as gone, and its listing's lines are not those rows' lines.
    bool isStale(int log) const { return stale_.at(static_cast<std::size_t>(log)); }

    void setLimits(Limits limits) { limits_ = std::move(limits); }
    const Limits& limits() const { return limits_; }
    // How the last change moved the rows, when it only inserted lines (rows of lines merged in
    // on the window's thread); none after an order built on the worker took the place of the one
    // shown.
    const std::optional<merge::Insertion>& lastInsertion() const { return lastInsertion_; }

signals:
    // Lines are about to be merged in or to leave the merge: the rows still have their old
    // order, so a place in them can be kept as a log's line.
    void aboutToChange();
    // Lines were merged in, or left the merge.
    void changed();

private:
    // An order a worker built from the order shown at generation; none when it was cancelled or
    // could not read a log.
    struct Built {
        std::uint64_t generation = 0;
        std::shared_ptr<merge::MergedOrder> order;
    };
    // Merges the lines the lists hold beyond the order, here or on the worker.
    void sync();
    void startBuild(const std::vector<std::optional<lines::ListSnapshot>>& grown);
    void adopt(merge::MergedOrder order);
    void mergeIn(int log, std::span<const std::optional<std::int64_t>> times);
    void relist(int log, bool dropped);
    bool anyStale() const;

    class SourceLog;
    QPointer<textlist::LogView> view_;
    lines::ListedRows* viewsOwn_ = nullptr; // what the view showed before, given back at the end
    std::unique_ptr<merge::MergedRows> rows_;
    std::vector<QPointer<follow::Listing>> lists_;
    std::vector<SourceLog*> readers_; // the rows' readers of each log (none once dropped)
    // Since the order shown: the log was listed again or is closing, and is closing.
    std::vector<bool> stale_;
    std::vector<bool> closing_;
    // The first row of a stale log in the order shown: where the top row goes if it was one.
    std::int64_t staleFrom_ = INT64_MAX;
    std::optional<merge::Insertion> lastInsertion_;
    Limits limits_;
    std::uint64_t generation_ = 0; // changes with every change of the order shown
    std::unique_ptr<search::LatestJob<int, Built>> build_;
};

} // namespace mergedview
