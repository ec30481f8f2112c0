#pragma once
#include "lines/ListSnapshot.h"
#include "merge/TimeRecogniser.h"
#include "search/LatestJob.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace follow {
class Listing;
}

namespace tools {

// How the lines at a time are looked for: the binary search over the lines' times, or every
// line read from the first on (for a log whose times do not run in order).
enum class TimeSearchWay { Binary, FromStart };

// What a search for the first lines at or after some times found in a snapshot of a log.
struct TimesFound {
    // For each time asked, in its order, the first line at or after it; none when no line is.
    std::vector<std::optional<std::int64_t>> lines;
    // The lines the snapshot held: lines listed after it came later than all of them.
    std::int64_t lineCount = 0;
    // The binary search read times that do not run in order, so its lines may be wrong.
    bool outOfOrder = false;
    // Why the log could not be read; empty when it was.
    QString error;
};

// The search as a worker runs it, over a snapshot of a log's lines; nothing found once cancel
// is set (it is looked at every few thousand lines read).
TimesFound findLinesAtOrAfter(lines::ListSnapshot snapshot, const merge::TimeContext& context,
                              const std::vector<std::int64_t>& times, TimeSearchWay way,
                              const std::atomic<bool>& cancel);

// Looks for the first lines of a listed log at or after some times on a worker: a log may time
// one line in 10 000, and the lines read between two times found would hold up the window's
// thread. The worker reads a snapshot of the listing; its result comes back by found(), on this
// object's thread. One search at a time: a new one, cancel(), or the listing emptied or listed
// again (its line numbers then name other lines) ends the one running, which then never tells.
class GoToTimeSearch : public QObject {
    Q_OBJECT
public:
    explicit GoToTimeSearch(follow::Listing* listing, QObject* parent = nullptr);

    void start(std::vector<std::int64_t> times, const merge::TimeContext& context, TimeSearchWay way);
    void cancel();
    bool isRunning() const { return job_.isRunning(); }

    // A search that takes longer than this says so (slow()), for a busy cue.
    static constexpr int kSlowMs = 500;

signals:
    void found(const tools::TimesFound& found);
    // The search running has taken longer than kSlowMs.
    void slow();
    // The search running was ended by the listing emptied or listed again.
    void dropped();

private:
    follow::Listing* listing_;
    search::LatestJob<int, TimesFound> job_;
    QTimer slow_;
};

} // namespace tools
