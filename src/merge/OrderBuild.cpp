#include "OrderBuild.h"
#include "ListedTimes.h"

#include <algorithm>
#include <exception>
#include <thread>

namespace merge {

namespace {

// A line's time and how the recogniser stood after it.
struct Timed {
    std::optional<std::int64_t> time;
    TimeRecogniser::State after;
};

// A stretch's first lines kept as Timed, to tell whether they get the same times after the
// stretch before: a stretch's lines whose places vary (a web server log's client addresses)
// leave the recogniser in one state after the first line, whatever its state before.
constexpr std::int64_t kHeadLines = 64;

// Keys lines [from, end) of times onto keys, going on from the largest time in keys; the first
// kHeadLines of them go to head too, when given.
bool keyLines(ListedTimes& times, LogKeys& keys, std::int64_t from, std::int64_t end, const std::atomic<bool>& cancel,
              std::vector<Timed>* head = nullptr)
{
    std::int64_t latest = keys.empty() ? EarliestTime : keys.back();
    std::int64_t line = from;
    // The first lines one by one, for how each leaves the recogniser.
    for (; head && line < std::min(end, from + kHeadLines); ++line) {
        const std::optional<std::int64_t> t = times.timeOf(line);
        head->push_back({t, times.recogniserState()});
        if (t && *t > latest)
            latest = *t;
        keys.push(latest);
    }
    std::vector<std::int64_t> run;
    for (std::int64_t checked = line; line < end;) {
        if (line - checked >= 4096) {
            if (cancel.load(std::memory_order_relaxed))
                return false;
            checked = line;
        }
        const std::span<const std::int64_t> batch = times.timesFrom(line, end - line);
        run.clear();
        for (const std::int64_t t : batch) {
            if (t != ListedTimes::kNoTime && t > latest)
                latest = t;
            run.push_back(latest);
        }
        keys.push(run.data(), run.size());
        line += static_cast<std::int64_t>(batch.size());
    }
    return !cancel.load(std::memory_order_relaxed);
}

// Lines [first, end) of one log, timed and keyed on their own by a recogniser that starts as
// the snapshot's first listed lines set it; how it began and how it ended. A stretch after the
// first starts on a block's first line.
struct Stretch {
    std::size_t log;
    std::int64_t first;
    std::int64_t end;
    LogKeys keys; // the first stretch's go on from the log's keys
    TimeRecogniser::State began{};
    TimeRecogniser::State ended{};
    std::vector<Timed> head;
};

// Whether the stretch's lines get the times they got when timed after a recogniser that ended
// in state: they do once its first lines get the same times and leave it as they left it.
bool sameAfter(const Stretch& s, TimeRecogniser::State state, const LogToBuild& l)
{
    ListedTimes times(*l.snapshot, l.context);
    times.setRecogniserState(state);
    for (std::size_t j = 0; j < s.head.size(); ++j) {
        if (times.timeOf(s.first + static_cast<std::int64_t>(j)) != s.head[j].time)
            return false;
        if (times.recogniserState() == s.head[j].after)
            return true;
    }
    return false;
}

// A log's lines from its keys on, in as many stretches as asked (fewer when they would be
// short), each after the first starting on a block's first line.
void splitLog(std::size_t log, LogToBuild& l, std::size_t stretches, std::int64_t stretchLines,
              std::vector<Stretch>& out)
{
    const std::int64_t from = l.keys.size();
    const std::int64_t end = l.snapshot->index.lineCount();
    const std::int64_t lines = end - from;
    const std::int64_t most = std::max<std::int64_t>(1, lines / std::max(LogKeys::BlockSize, stretchLines));
    const auto n = static_cast<std::int64_t>(std::clamp<std::size_t>(stretches, 1, static_cast<std::size_t>(most)));
    std::int64_t first = from;
    for (std::int64_t s = 1; s <= n; ++s) {
        std::int64_t next = end;
        if (s < n) {
            next = (from + lines * s / n + LogKeys::BlockSize - 1) / LogKeys::BlockSize * LogKeys::BlockSize;
            if (next <= first || next >= end)
                continue;
        }
        out.push_back({log, first, next, {}, {}, {}, {}});
        first = next;
    }
}

} // namespace

std::optional<MergedOrder> buildOrder(std::vector<LogToBuild> logs, const std::atomic<bool>& cancel, BuildShares shares)
{
    // A long log in as many stretches as there are threads: the threads share out every log's
    // stretches evenly, whatever the number of logs.
    const std::size_t threads = std::max<std::size_t>(1, shares.threads);
    std::vector<Stretch> stretches;
    for (std::size_t i = 0; i < logs.size(); ++i) {
        LogToBuild& l = logs[i];
        if (!l.snapshot || l.snapshot->index.lineCount() <= l.keys.size())
            continue;
        const std::size_t first = stretches.size();
        splitLog(i, l, threads, shares.stretchLines, stretches);
        stretches[first].keys = std::move(l.keys);
    }

    // Each thread times the next stretch until none is left. An error ends the thread that met
    // it; the first one is thrown once all have ended.
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    const auto work = [&] {
        try {
            for (std::size_t n = next++; n < stretches.size() && !cancel; n = next++) {
                Stretch& s = stretches[n];
                const LogToBuild& l = logs[s.log];
                ListedTimes times(*l.snapshot, l.context);
                s.began = times.recogniserState();
                if (!keyLines(times, s.keys, s.first, s.end, cancel, &s.head))
                    return;
                s.ended = times.recogniserState();
            }
        } catch (...) {
            if (!failed.exchange(true))
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < std::min(threads, stretches.size()); ++i)
        helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
    if (cancel)
        return std::nullopt;

    // A log's stretches joined in order. A stretch whose recogniser began otherwise than the
    // one before it ended (the log's form, or the place of its times, changed on the way), and
    // whose first lines do not bring it back to where they brought it, is timed again from that
    // state, so every line has the time one pass over the log gives it.
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        Stretch& s = stretches[i];
        if (i == 0 || stretches[i - 1].log != s.log) {
            logs[s.log].keys = std::move(s.keys);
            continue;
        }
        const Stretch& before = stretches[i - 1];
        const LogToBuild& l = logs[s.log];
        if (before.ended != s.began && !sameAfter(s, before.ended, l)) {
            ListedTimes times(*l.snapshot, l.context);
            times.setRecogniserState(before.ended);
            s.keys.clear();
            if (!keyLines(times, s.keys, s.first, s.end, cancel))
                return std::nullopt;
            s.ended = times.recogniserState();
        }
        logs[s.log].keys.append(std::move(s.keys));
    }
    stretches.clear();
    std::vector<LogKeys> keys;
    for (LogToBuild& log : logs)
        keys.push_back(std::move(log.keys));
    return MergedOrder::fromKeys(std::move(keys), &cancel);
}

} // namespace merge
