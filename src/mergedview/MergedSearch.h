#pragma once
#include "merge/MergedOrder.h"
#include "search/LatestJob.h"
#include "search/LineSet.h"
#include "search/ListingSearch.h"
#include "search/Pattern.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

namespace follow {
class Listing;
}
namespace textlist {
class LogView;
}

namespace mergedview {

class MergedView;

// One pattern searched over the rows of a merged view, for find or the filter. Each source log
// is searched in its own listing by the search its own find would run (one ListingSearch per
// log: its listed bytes, then the lines it appends, the blocks gone; a relisted log is searched
// again), and its matching lines are kept as lines of that log. The matches as merged rows are
// derived from those whenever the merge or a search changed them: a merge puts late lines among
// earlier rows, which moves the rows after them, while a log's own line numbers stay. Mapping
// costs a binary search per match and log: a few matches are mapped on the window's thread,
// more on a worker, from shared copies of the logs' keys. Until its rows come, the rows shown
// are the last ones mapped, moved as the merge moved them (and the search is running). An order
// built on the merged view's worker moves rows in no way told: its rows are mapped at once.
class MergedSearch : public QObject {
    Q_OBJECT
public:
    MergedSearch(MergedView* merged, QObject* parent);
    ~MergedSearch() override;

    // Searches every log again for pattern, forgetting what was found.
    void start(const search::Pattern& pattern);
    // Stops the searches and forgets their results.
    void cancel();
    bool isActive() const { return active_; }
    bool isRunning() const;

    // The matching merged rows found so far, ascending; rows [0, covered()) are all decided.
    const std::vector<std::int64_t>& rows() const { return rows_; }
    std::int64_t covered() const { return covered_; }
    // A row's line in its own log, and the row that line has now (-1 when it left the merge):
    // what keeps a place in the view over a merge.
    merge::RowSource sourceOf(std::int64_t row) const;
    std::int64_t rowOf(merge::RowSource source) const;

signals:
    // The merged rows are about to change (lines merged in or leaving); rows() still gives the
    // rows before the change until resultsChanged.
    void rowsChanging();
    // rows() or covered() changed: a search found more, or the merged rows changed (also while
    // no search runs).
    void resultsChanged();
    // No search runs any more.
    void finished();

private:
    struct Log {
        // None once the log left the merge (or had no listing).
        std::unique_ptr<search::ListingSearch> search;
        search::LineSet lines;     // matching lines of the log's own list
        std::int64_t decided = 0;  // lines [0, decided) of the list are searched
    };
    follow::Listing* listOf(int log) const;
    // The log's search, while the log is in the merge.
    search::ListingSearch* searchOf(int log) const;
    void startLog(int log);
    void forgetLog(int log);
    void onProgress(int log, search::FileSearch::Progress&& progress);
    void onFinished(int log, const search::FileSearch::Outcome& outcome);
    void onAppended(int log);
    void onCleared(int log);
    // Derives rows() and covered() from the logs' results and the merge as it is now, here or
    // on the worker; true when done here.
    bool rebuild(bool moved);
    // The rows moved as the merge moved them (the matches of the lines merged in come with the
    // next rebuild).
    void follow(const merge::Insertion& inserted);
    // Rows mapped on the worker (none when cancelled).
    struct Mapped {
        std::shared_ptr<std::vector<std::int64_t>> rows;
        std::int64_t covered = 0;
    };
    void take(const Mapped& mapped);

    QPointer<MergedView> merged_;
    std::vector<Log> logs_;
    search::Pattern pattern_;
    bool active_ = false;
    // What searches find is taken into rows() at most once per pause, so that the reports of a
    // big search do not each map every match again.
    QTimer pace_;
    std::vector<std::int64_t> rows_;
    std::int64_t covered_ = 0;
    std::unique_ptr<search::LatestJob<int, Mapped>> map_;
    bool moved_ = false; // the merge changed since rows_ were mapped
};

} // namespace mergedview
