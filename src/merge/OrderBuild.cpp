#include "OrderBuild.h"
#include "ListedTimes.h"

#include <algorithm>
#include <exception>
#include <thread>

namespace merge {

bool keyListedLines(LogKeys& keys, const lines::ListSnapshot& snapshot, const TimeContext& context,
                    const std::atomic<bool>* cancel)
{
    ListedTimes times(snapshot, context);
    std::optional<std::int64_t> latest;
    if (!keys.empty() && keys.back() != EarliestTime)
        latest = keys.back();
    for (std::int64_t line = keys.size(); line < times.lineCount(); ++line) {
        if (cancel && (line & 4095) == 0 && cancel->load(std::memory_order_relaxed))
            return false;
        const std::optional<std::int64_t> t = times.timeOf(line);
        if (t && (!latest || *t > *latest))
            latest = t;
        keys.push(latest.value_or(EarliestTime));
    }
    return true;
}

std::optional<MergedOrder> buildOrder(std::vector<LogToBuild> logs, const std::atomic<bool>& cancel)
{
    std::vector<std::size_t> toTime;
    for (std::size_t i = 0; i < logs.size(); ++i)
        if (logs[i].snapshot)
            toTime.push_back(i);
    // Each thread takes the next log to time until none is left. An error ends the thread that
    // met it; the first one is thrown once all have ended.
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    const auto work = [&] {
        try {
            for (std::size_t n = next++; n < toTime.size() && !cancel; n = next++) {
                LogToBuild& log = logs[toTime[n]];
                if (!keyListedLines(log.keys, *log.snapshot, log.context, &cancel))
                    return;
            }
        } catch (...) {
            if (!failed.exchange(true))
                failure = std::current_exception();
        }
    };
    const std::size_t threads =
        std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, std::max<std::size_t>(1, toTime.size()));
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < threads; ++i)
        helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
    if (cancel)
        return std::nullopt;
    std::vector<LogKeys> keys;
    for (LogToBuild& log : logs)
        keys.push_back(std::move(log.keys));
    return MergedOrder::fromKeys(std::move(keys), &cancel);
}

} // namespace merge
