#pragma once
// What the searches that keep up with a growing log are checked against: one search of the
// whole finished listing, and a way to run events until a search has caught up.
#include "lines/FileLines.h"
#include "search/FileSearch.h"
#include "search/LineSet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

// Runs events until done() or a generous deadline.
template <class Done>
bool runUntil(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 20000) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done();
}

// The lines one search over the whole listing finds, below line `below`.
inline std::vector<std::int64_t> searchWhole(const search::Pattern& pattern, const lines::FileLines& listed,
                                             std::int64_t below = std::numeric_limits<std::int64_t>::max())
{
    search::FileSearch whole(pattern, listed.snapshot(), {{listed.first(), 0, listed.end()}});
    std::vector<std::int64_t> found;
    std::atomic<bool> cancel{false};
    whole.run(cancel, [&](search::FileSearch::Progress&& p) {
        for (std::int64_t line : p.lines)
            if (line < below)
                found.push_back(line);
    });
    return found;
}

inline std::vector<std::int64_t> lineList(const search::LineSet& set)
{
    std::vector<std::int64_t> lines;
    for (std::size_t i = 0; i < set.size(); ++i)
        lines.push_back(set.at(i));
    return lines;
}
