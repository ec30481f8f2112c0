#pragma once
#include "LogKeys.h"
#include "MergedOrder.h"
#include "TimeRecogniser.h"
#include "lines/ListSnapshot.h"

#include <atomic>
#include <optional>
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

// Keys the snapshot's lines from keys.size() on (each the largest time so far, see MergedOrder)
// and adds them to keys. Stops, and says false, once cancel is set.
bool keyListedLines(LogKeys& keys, const lines::ListSnapshot& snapshot, const TimeContext& context,
                    const std::atomic<bool>* cancel);

// The merged order of the logs with their new lines: the logs are timed side by side, a thread
// each (as many as the machine runs at once), then merged. None when cancel was set before it
// was done. Throws what reading a log throws.
std::optional<MergedOrder> buildOrder(std::vector<LogToBuild> logs, const std::atomic<bool>& cancel);

} // namespace merge
