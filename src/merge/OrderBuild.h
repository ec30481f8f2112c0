#pragma once
#include "LogKeys.h"
#include "MergedOrder.h"
#include "TimeRecogniser.h"
#include "lines/ListSnapshot.h"

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace merge {

// One log's part in a merged order built on a worker: the keys it has in the order shown (a
// copy that shares their blocks), and, when its list holds more lines, a snapshot of the list
// whose lines from keys.size() on are timed and keyed.
struct LogToBuild {
    LogKeys keys;
    std::optional<lines::ListSnapshot> snapshot;
    TimeContext context;
};

// How a build shares out its work; tests make the stretches short.
struct BuildShares {
    std::size_t threads = std::thread::hardware_concurrency();
    std::int64_t stretchLines = std::int64_t{1} << 20; // at least; a multiple of LogKeys::BlockSize
};

// The merged order of the logs with their new lines (each keyed as the largest time so far in
// its log, see MergedOrder): the logs are timed side by side, a long one in stretches, on as
// many threads as shares gives (the threads the machine runs at once), then merged. None when
// cancel was set before it was done. Throws what reading a log throws.
std::optional<MergedOrder> buildOrder(std::vector<LogToBuild> logs, const std::atomic<bool>& cancel,
                                      BuildShares shares = {});

} // namespace merge
