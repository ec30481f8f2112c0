// Several logs merged by time: the merged order built from synthetic keys, the merged view of
// three listed logs, and the window's merged tab following three writers.
#include "follow/ListingRows.h"
#include "scenarios.h"

#include "core/FmSkarvel.h"
#include "follow/DisplayStep.h"
#include "merge/MergedOrder.h"
#include "textlist/LogView.h"
#include "mergedview/MergedView.h"

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <algorithm>
#include <span>

namespace bench {

namespace {

// Three logs of o.lines lines, a line every 0 to 200 µs in each: one line in ten without a time,
// one in a thousand up to 5 ms late.
std::vector<std::vector<std::optional<std::int64_t>>> mergeTimes(const Options& o)
{
    std::vector<std::vector<std::optional<std::int64_t>>> logs(3);
    std::mt19937_64 random(7);
    for (std::size_t log = 0; log < logs.size(); ++log) {
        std::int64_t now = 1'800'000'000'000'000 + static_cast<std::int64_t>(log) * 7;
        logs[log].reserve(static_cast<std::size_t>(o.lines));
        for (long long i = 0; i < o.lines; ++i) {
            now += static_cast<std::int64_t>(random() % 201);
            const auto kind = random() % 1000;
            if (kind < 100)
                logs[log].push_back(std::nullopt);
            else if (kind == 100)
                logs[log].push_back(now - static_cast<std::int64_t>(random() % 5000));
            else
                logs[log].push_back(now);
        }
    }
    return logs;
}

} // namespace

// Timed in CPU time: the work is one thread's, and the cores are shared.
void benchMerge(const Options& o)
{
    const auto logs = mergeTimes(o);
    const double lines = 3.0 * static_cast<double>(o.lines);

    // The baseline: each log's keys in one pass (the running maximum), then std::merge of them.
    double baseline = 1e9;
    std::vector<std::int64_t> merged;
    for (int run = 0; run < 2; ++run) {
        const double start = cpuRunSeconds();
        std::vector<std::vector<std::int64_t>> keys(logs.size());
        for (std::size_t log = 0; log < logs.size(); ++log) {
            keys[log].reserve(logs[log].size());
            std::int64_t latest = merge::EarliestTime;
            for (const auto& t : logs[log])
                keys[log].push_back(latest = t ? std::max(latest, *t) : latest);
        }
        std::vector<std::int64_t> two(keys[0].size() + keys[1].size());
        std::merge(keys[0].begin(), keys[0].end(), keys[1].begin(), keys[1].end(), two.begin());
        merged.assign(two.size() + keys[2].size(), 0);
        std::merge(two.begin(), two.end(), keys[2].begin(), keys[2].end(), merged.begin());
        baseline = std::min(baseline, (cpuRunSeconds() - start));
    }
    row("merge: keys + std::merge, 3 logs", "s", baseline, "", 0);

    // Each log whole in one append, in tab order.
    double whole = 1e9;
    for (int run = 0; run < 2; ++run) {
        const double start = cpuRunSeconds();
        merge::MergedOrder order(3);
        for (int log = 0; log < 3; ++log)
            order.append(log, logs[static_cast<std::size_t>(log)]);
        whole = std::min(whole, (cpuRunSeconds() - start));
    }
    row("merge: complete order, one append per log", "s", whole, "std::merge", baseline);

    // As a first listing hands them over: 64 Ki lines at a time, the logs in turn.
    merge::MergedOrder order(3);
    const std::size_t batch = 65536;
    const double start = cpuRunSeconds();
    for (std::size_t from = 0; from < static_cast<std::size_t>(o.lines); from += batch)
        for (int log = 0; log < 3; ++log) {
            const auto& times = logs[static_cast<std::size_t>(log)];
            order.append(log, std::span(times).subspan(from, std::min(batch, times.size() - from)));
        }
    const double batches = (cpuRunSeconds() - start);
    row("merge: complete order, 64 Ki-line appends", "s", batches, "std::merge", baseline);
    row("  memory per merged line", "bytes", static_cast<double>(order.memoryBytes()) / lines, "", 0);

    // Random rows and lines; the row's key checked against the baseline's order.
    std::mt19937_64 random(8);
    const int probes = 200'000;
    std::vector<std::int64_t> rows(probes);
    for (auto& r : rows)
        r = static_cast<std::int64_t>(random() % static_cast<unsigned long long>(order.rowCount()));
    long long wrong = 0;
    double t = cpuRunSeconds();
    std::vector<merge::RowSource> sources(probes);
    for (int i = 0; i < probes; ++i)
        sources[static_cast<std::size_t>(i)] = order.at(rows[static_cast<std::size_t>(i)]);
    const double atTime = (cpuRunSeconds() - t) / probes;
    t = cpuRunSeconds();
    for (int i = 0; i < probes; ++i) {
        const merge::RowSource& s = sources[static_cast<std::size_t>(i)];
        wrong += order.rowOf(s.log, s.line) != rows[static_cast<std::size_t>(i)];
    }
    const double rowOfTime = (cpuRunSeconds() - t) / probes;
    for (int i = 0; i < probes; ++i) {
        const merge::RowSource& s = sources[static_cast<std::size_t>(i)];
        wrong += order.keyOf(s.log, s.line) != merged[static_cast<std::size_t>(rows[static_cast<std::size_t>(i)])];
    }
    // A screen of 50 rows, as a view paints them.
    t = cpuRunSeconds();
    const int screens = 20'000;
    for (int i = 0; i < screens; ++i) {
        const std::int64_t top = rows[static_cast<std::size_t>(i)] % std::max<std::int64_t>(1, order.rowCount() - 50);
        for (std::int64_t r = top; r < std::min(order.rowCount(), top + 50); ++r)
            wrong += order.at(r).log < 0;
    }
    const double screenTime = (cpuRunSeconds() - t) / screens;
    row("  row -> (log, line), random rows", "µs", atTime * 1e6, "", 0);
    row("  row -> (log, line), a screen of 50 rows", "µs", screenTime * 1e6, "", 0);
    row("  (log, line) -> row", "µs", rowOfTime * 1e6, "", 0);
    if (wrong)
        std::printf("!! %lld of %d random rows disagree with std::merge\n", wrong, probes);

    // Following: 100 lines at a time to each log in turn, the third 1 s behind the other two, so
    // its lines land among the rows of the others' last second.
    std::vector<std::optional<std::int64_t>> next(100);
    std::int64_t now = order.keyOf(0, order.lineCount(0) - 1);
    long long inserted = 0;
    double behind = 0;
    const int appends = 3000;
    t = cpuRunSeconds();
    for (int i = 0; i < appends; ++i) {
        const int log = i % 3;
        for (auto& time : next)
            time = (now += 3) - (log == 2 ? 1'000'000 : 0);
        const merge::Insertion ins = order.append(log, next);
        inserted += ins.inserted();
        if (log == 2)
            behind += static_cast<double>(order.rowCount() - ins.ranges.front().first) / (appends / 3);
    }
    row("  following: one 100-line append", "µs", (cpuRunSeconds() - t) / appends * 1e6, "", 0);
    row("  following: lagging log lands before the end", "rows", behind, "", 0);
    if (inserted != appends * 100LL)
        std::printf("!! %lld rows inserted, %d expected\n", inserted, appends * 100);
}

// The merged view of three logs, from their listed lists to the complete view (times read and
// the order built on workers, taken whole by the window's thread), against listing the three
// one by one.
void benchMergedView(const Options& o)
{
    std::vector<std::string> logs;
    for (int k = 0; k < 3; ++k)
        logs.push_back(makeMergeLog(o, k));
    std::vector<std::unique_ptr<follow::Listing>> lists;
    double listing = 0;
    for (const std::string& log : logs) {
        auto list = std::make_unique<follow::Listing>();
        follow::ReadState state;
        const auto start = Clock::now();
        listWhole(log, state, *list, platform::Encoding::Utf8);
        listing += seconds(start);
        lists.push_back(std::move(list));
    }
    row("mergedview: listing the three logs one by one", "s", listing, "", 0);

    double best = 1e9;
    double cpu = 0;
    double windowCpu = 0;
    std::size_t bytes = 0;
    std::int64_t rows = 0;
    bool ordered = true;
    for (int run = 0; run < 2; ++run) {
        follow::Listing viewListing;
        follow::ListingRows viewRows(&viewListing);
        textlist::LogView view(&viewRows);
        view.resize(598, 429);
        std::vector<mergedview::MergedView::Source> sources;
        for (int k = 0; k < 3; ++k)
            sources.push_back({lists[static_cast<std::size_t>(k)].get(), [k] { return QString("log-%1").arg(k); }});
        const double cpuStart = processCpuSeconds();
        const double windowStart = threadCpuSeconds();
        const auto start = Clock::now();
        mergedview::MergedView merged(&view, std::move(sources));
        // Waits asleep: the window's thread's CPU is then what the merge costs it.
        while (merged.isMerging())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        best = std::min(best, seconds(start));
        cpu = processCpuSeconds() - cpuStart;
        windowCpu = threadCpuSeconds() - windowStart;
        const merge::MergedOrder& order = merged.rows().order();
        rows = order.rowCount();
        bytes = order.memoryBytes();
        // The three interleave line by line: row r is line r / 3 of log r % 3.
        std::mt19937_64 random(3);
        for (int i = 0; i < 10'000 && rows > 0; ++i) {
            const std::int64_t r = static_cast<std::int64_t>(random() % static_cast<unsigned long long>(rows));
            const merge::RowSource at = order.at(r);
            ordered = ordered && at.log == r % 3 && at.line == r / 3;
        }
    }
    row("mergedview: the complete merged view", "s", best, "listing", listing);
    row("  CPU, all threads", "s", cpu, "", 0);
    row("  CPU, the window's thread", "s", windowCpu, "", 0);
    row("  memory per merged line", "bytes", static_cast<double>(bytes) / static_cast<double>(std::max<std::int64_t>(1, rows)), "", 0);
    if (rows != 3 * o.lines || !ordered)
        std::printf("!! %lld rows merged of %lld%s\n", static_cast<long long>(rows), 3 * o.lines, ordered ? "" : ", NOT in order");
}

// Three writers at 30 000 time-stamped lines a second each, for --follow-seconds, followed by
// the window's merged tab at 10 ms / 10 ms: the CPU it takes, and that every line is merged
// once, in time order.
void benchFollowMerged(const Options& o)
{
    constexpr int kRate = 30'000;
    std::vector<std::string> logs;
    for (int k = 0; k < 3; ++k) {
        logs.push_back(o.dir + "/bench-follow-merged-" + std::to_string(k) + ".log");
        std::remove(logs.back().c_str());
        std::fclose(std::fopen(logs.back().c_str(), "wb"));
    }
    auto window = watchingWindow(o, logs[0]);
    window->BtnStartClick(); // the first tab's watch stops: the merged tab starts them all
    window->openInNewTab(logs[1]);
    window->openInNewTab(logs[2]);
    window->Merge1->trigger();
    window->BtnStartClick();
    const double cpu0 = cpuSeconds();
    const double run0 = cpuRunSeconds();
    const auto wall0 = Clock::now();
    std::vector<std::unique_ptr<QProcess>> writers;
    QEventLoop loop;
    int running = 0;
    for (const std::string& log : logs) {
        writers.push_back(std::make_unique<QProcess>());
        QObject::connect(writers.back().get(), &QProcess::finished, &loop, [&] {
            if (--running == 0)
                loop.quit();
        });
        writers.back()->start(LOG_WRITER, {QString::fromStdString(log), "stamped", QString::number(kRate),
                                           QString::number(o.followSeconds)});
        running += writers.back()->waitForStarted() ? 1 : 0;
    }
    if (running > 0)
        loop.exec();
    long long written = 0;
    for (auto& w : writers)
        written += w->readAllStandardOutput().trimmed().toLongLong();
    const double cpu = cpuSeconds() - cpu0;
    const double run = cpuRunSeconds() - run0;
    const double wall = seconds(wall0);
    waitFor(0.1);
    const merge::MergedOrder& order = window->Tabs1->current().merged->rows().order();
    bool ordered = true;
    std::int64_t previous = merge::EarliestTime;
    for (std::int64_t r = 0; r < order.rowCount() && ordered; ++r) {
        const merge::RowSource at = order.at(r);
        const std::int64_t key = order.keyOf(at.log, at.line);
        ordered = key >= previous;
        previous = key;
    }
    row("follow, merged: lines written by three writers", "", static_cast<double>(written), "", 0);
    row("follow, merged: CPU time / wall time", "", cpu / wall, "", 0);
    row("follow, merged: CPU time / wall time, as run", "", run / wall, "", 0);
    row("follow, merged: rows merged", "", static_cast<double>(order.rowCount()), "written", static_cast<double>(written));
    if (order.rowCount() != written || !ordered)
        std::printf("!! %lld rows merged of %lld written%s\n", static_cast<long long>(order.rowCount()), written,
                    ordered ? "" : ", NOT in time order");
    window.reset();
    for (const std::string& log : logs)
        std::remove(log.c_str());
}

} // namespace bench
