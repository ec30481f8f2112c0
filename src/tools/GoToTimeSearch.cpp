/*
 * Finds, on a worker, the first line at or after each asked time in a snapshot of a listing.
 * start() hands the snapshot to the job, which runs findLinesAtOrAfter(); the result returns
 * through onFinished and goes out as found(). The slow timer runs beside the job and is stopped
 * when it finishes or is cancelled.
 */
#include "GoToTimeSearch.h"

#include "follow/Listing.h"
#include "merge/ListedTimes.h"
#include "merge/TimeLookup.h"

namespace tools {

namespace {

// Not derived from std::exception, so the handler for read errors cannot take a cancel for one.
struct Cancelled {};

// A log's times that end the binary search (by throwing Cancelled) soon after cancel is set: it
// knows nothing of cancelling, and a run of untimed lines may be long.
class CancellableTimes : public merge::TimedLines {
public:
    CancellableTimes(merge::TimedLines& times, const std::atomic<bool>& cancel) : times_(times), cancel_(cancel) {}
    std::int64_t lineCount() const override { return times_.lineCount(); }
    std::optional<std::int64_t> timeOf(std::int64_t line) override
    {
        // Counts before testing, so cancel is first looked at on read 4096, then 8192; a shorter
        // search runs to its end.
        if (++reads_ % kCancelEvery == 0 && cancel_.load(std::memory_order_relaxed))
            throw Cancelled {};
        return times_.timeOf(line);
    }

private:
    static constexpr std::int64_t kCancelEvery = 4096;
    merge::TimedLines& times_;
    const std::atomic<bool>& cancel_;
    std::int64_t reads_ = 0;
};

} // namespace

TimesFound findLinesAtOrAfter(lines::ListSnapshot snapshot, const merge::TimeContext& context,
                              const std::vector<std::int64_t>& times, TimeSearchWay way,
                              const std::atomic<bool>& cancel)
{
    TimesFound out;
    try {
        merge::ListedTimes listed(std::move(snapshot), context);
        out.lineCount = listed.lineCount();
        for (const std::int64_t micros : times) {
            if (way == TimeSearchWay::FromStart) {
                const merge::Scan scan = merge::scanAtOrAfter(listed, micros, cancel);
                // Drops lines already found for earlier times: a cancelled result has no entries,
                // whereas a time without a line has an empty one.
                if (scan.cancelled)
                    return {};
                out.lines.push_back(scan.line);
            } else {
                CancellableTimes cancellable(listed, cancel);
                const merge::Lookup lookup = merge::searchAtOrAfter(cancellable, micros);
                out.lines.push_back(lookup.line);
                // One lookup out of order marks the whole result, whatever later times give.
                out.outOfOrder = out.outOfOrder || lookup.outOfOrder;
            }
        }
    } catch (const Cancelled&) {
        return {};
    } catch (const std::exception& e) { // nothing may leave the worker
        // Clears partial lines too, so with error set, lines may be shorter than times.
        out = {};
        out.error = QString::fromLocal8Bit(e.what());
    }
    return out;
}

GoToTimeSearch::GoToTimeSearch(follow::Listing* listing, QObject* parent)
    : QObject(parent), listing_(listing), job_(this)
{
    slow_.setSingleShot(true);
    slow_.setInterval(kSlowMs);
    connect(&slow_, &QTimer::timeout, this, [this] {
        if (isRunning())
            emit slow();
    });
    job_.onFinished = [this](const TimesFound& f) {
        // Stopped before found() goes out, since a slot may start another search, whose timer this
        // would stop.
        slow_.stop();
        emit found(f);
    };
    connect(listing_, &follow::Listing::cleared, this, [this] {
        if (!isRunning())
            return;
        cancel();
        emit dropped();
    });
}

void GoToTimeSearch::start(std::vector<std::int64_t> times, const merge::TimeContext& context, TimeSearchWay way)
{
    // The snapshot is taken here, before the job runs, so the worker never touches listing_;
    // mutable lets it be moved out.
    job_.start([snapshot = listing_->lines().snapshot(), context, times = std::move(times),
                way](const std::atomic<bool>& cancel, const auto&) mutable {
        return findLinesAtOrAfter(std::move(snapshot), context, times, way, cancel);
    });
    slow_.start();
}

void GoToTimeSearch::cancel()
{
    job_.cancel();
    slow_.stop();
}

} // namespace tools
