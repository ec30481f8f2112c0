#pragma once
#include "lines/ListedStretch.h"
#include "merge/MergedOrder.h"
#include "search/LineSet.h"
#include "search/Pattern.h"
#include "search/Searcher.h"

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
// is searched in its own list as that list's own find would (one background search per log over
// a snapshot of its listed bytes, then the lines each listing appends; a relisted log is searched
// again), and its matching lines are kept as lines of that log. The matches as merged rows are
// derived from those whenever the merge or a search changed them: a merge puts late lines among
// earlier rows, which moves the rows after them, while a log's own line numbers stay. Mapping
// costs a binary search per match and log.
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
        std::unique_ptr<search::Searcher> searcher;
        search::LineSet lines;     // matching lines of the log's own list
        std::int64_t decided = 0;  // lines [0, decided) of the list are searched
        lines::ListedStretch stretch;
        std::int64_t tailOffset = 0;
        std::int64_t tailLine = 0;
        bool tailDue = false;
        // Listed blocks gone that the results agree with, and those the running search found.
        std::uint64_t goneAgreed = 0;
        std::uint64_t goneFoundRun = 0;
    };
    follow::Listing* listOf(int log) const;
    void startLog(int log);
    void startTail(int log);
    void onProgress(int log, search::FileSearch::Progress&& progress);
    void onFinished(int log, const search::FileSearch::Outcome& outcome);
    void onAppended(int log);
    void onCleared(int log);
    // Derives rows() and covered() from the logs' results and the merge as it is now.
    void rebuild();

    QPointer<MergedView> merged_;
    std::vector<Log> logs_;
    search::Pattern pattern_;
    bool active_ = false;
    // What searches find is taken into rows() at most once per pause, so that the reports of a
    // big search do not each map every match again.
    QTimer pace_;
    std::vector<std::int64_t> rows_;
    std::int64_t covered_ = 0;
};

} // namespace mergedview
