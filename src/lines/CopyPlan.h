#pragma once
#include "ListSnapshot.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace lines {

// What copying rows reads, taken on the window's thread so that a worker reads it alone: a
// snapshot of each list the rows come from, and the rows in order as runs of lines of one of
// them. Holds nothing per row beyond its run.
struct CopyPlan {
    struct Source {
        const void* key = nullptr; // who added it (a listing's rows, a merged view's log)
        ListSnapshot snapshot;
    };
    struct Run {
        int source = kGone; // of sources, or kGone: rows whose log is gone, copied as the mark
        std::int64_t first = 0;
        std::int64_t last = 0;
        QString lead; // put before each row's text (the log's name in a merged view)
    };
    static constexpr int kGone = -1;

    std::vector<Source> sources;
    std::vector<Run> runs;

    // The source key added, adding it with the snapshot made when it has none yet.
    int sourceFor(const void* key, const std::function<ListSnapshot()>& snapshot)
    {
        for (std::size_t i = 0; i < sources.size(); ++i)
            if (sources[i].key == key)
                return static_cast<int>(i);
        sources.push_back({key, snapshot()});
        return static_cast<int>(sources.size()) - 1;
    }
    // Lines [first, last] of source as the next rows; they continue the last run when they can.
    void add(int source, std::int64_t first, std::int64_t last, const QString& lead = {})
    {
        if (!runs.empty()) {
            Run& r = runs.back();
            if (r.source == source && r.last + 1 == first && r.lead == lead) {
                r.last = last;
                return;
            }
        }
        runs.push_back({source, first, last, lead});
    }
    std::int64_t rowCount() const
    {
        std::int64_t rows = 0;
        for (const Run& r : runs)
            rows += r.last - r.first + 1;
        return rows;
    }
};

} // namespace lines
