// Watching a log: the change check, following a fast writer with the real timers, an idle
// watch, and the time from a line's write() to the paint that shows it.
#include "scenarios.h"

#include "core/FmSkarvel.h"
#include "follow/TailChecksum.h"
#include "textlist/LogView.h"

#include <QTimer>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bench {

void benchCheck(const std::string& log)
{
    constexpr int kCalls = 20000;
    char buffer[2000];
    struct stat st {};
    ::stat(log.c_str(), &st);
    auto start = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
        const int fd = ::open(log.c_str(), O_RDONLY);
        if (::pread(fd, buffer, sizeof buffer, st.st_size / 2) < 0)
            std::printf("!! read failed\n");
        ::close(fd);
    }
    const double single = seconds(start) / kCalls * 1e6;
    start = Clock::now();
    std::int32_t sink = 0;
    for (int i = 0; i < kCalls; ++i)
        sink ^= follow::TailChecksum(log);
    const double check = seconds(start) / kCalls * 1e6;
    row("check: open + one 2000-byte read", "us", single, "", 0);
    row("check: change check per call", "us", check, "single read", single);
    if (sink == 12345)
        std::printf(" \n");
}

// The window's own check tick, called back to back while watching: it keeps the file open
// between calls, so it pays a stat and the sample read.
void benchCheckTick(const Options& o, const std::string& log)
{
    constexpr int kCalls = 20000;
    auto window = watchingWindow(o, log, 999, 999);
    const auto start = Clock::now();
    for (int i = 0; i < kCalls; ++i)
        window->CheckingTimerTimer();
    row("check: the window's check tick per call", "us", seconds(start) / kCalls * 1e6, "", 0);
}

void benchFollow(const Options& o)
{
    const std::string log = o.dir + "/bench-follow.log";
    std::remove(log.c_str());
    std::fclose(std::fopen(log.c_str(), "wb"));
    auto window = watchingWindow(o, log);
    long long maxBehind = 0;
    QObject::connect(window->SystemTimer, &QTimer::timeout, [&] {
        struct stat st {
        };
        ::stat(log.c_str(), &st);
        maxBehind = std::max(maxBehind, static_cast<long long>(st.st_size - window->currentLog().listed.ReadPos));
    });
    const double cpu0 = cpuSeconds();
    const double run0 = cpuRunSeconds();
    const auto wall0 = Clock::now();
    const long long written = runWriter(fastWriter(o, log)).trimmed().toLongLong();
    const double cpu = cpuSeconds() - cpu0;
    const double run = cpuRunSeconds() - run0;
    const double wall = seconds(wall0);
    struct stat st {};
    ::stat(log.c_str(), &st);
    const long long behindAtStop = st.st_size - window->currentLog().listed.ReadPos;
    waitFor(0.02); // two update intervals
    ::stat(log.c_str(), &st);
    const long long behindAfter = st.st_size - window->currentLog().listed.ReadPos;
    const double bytesPerInterval = static_cast<double>(st.st_size) / (wall / 0.010);
    row("follow: lines written", "", static_cast<double>(written), "", 0);
    row("follow: max bytes behind at a tick", "B", static_cast<double>(maxBehind), "writer's 10 ms", bytesPerInterval);
    row("follow: bytes behind at writer's end", "B", static_cast<double>(behindAtStop), "", 0);
    row("follow: bytes behind 20 ms later", "B", static_cast<double>(behindAfter), "", 0);
    row("follow: CPU time / wall time", "", cpu / wall, "", 0);
    row("follow: CPU time / wall time, as run", "", run / wall, "", 0);
    row("follow: peak resident memory so far", "MB", peakResidentKiB() / 1024.0, "", 0);
    if (window->MFileList->lineCount() != written)
        std::printf("!! listed %lld lines, the writer wrote %lld\n", static_cast<long long>(window->MFileList->lineCount()),
                    written);
    std::remove(log.c_str());
}

namespace {

// What waking up for two 10 ms timers that do nothing costs this machine: the floor under the
// idle figure, measured the same way just after it.
void idleFloor(const Options& o)
{
    QTimer check;
    QTimer update;
    for (QTimer* t : {&check, &update}) {
        t->setInterval(10);
        QObject::connect(t, &QTimer::timeout, [] {});
        t->start();
    }
    waitFor(0.5);
    const double run0 = cpuRunSeconds();
    const auto wall0 = Clock::now();
    waitFor(o.idleSeconds);
    row("idle: two empty 10 ms timers, as run (floor)", "", (cpuRunSeconds() - run0) / seconds(wall0), "", 0);
}

} // namespace

void benchIdle(const Options& o, const std::string& log)
{
    auto window = watchingWindow(o, log);
    waitFor(0.5);
    const double cpu0 = cpuSeconds();
    const double run0 = cpuRunSeconds();
    const auto wall0 = Clock::now();
    waitFor(o.idleSeconds);
    const double wall = seconds(wall0);
    row("idle: CPU time / wall time", "", (cpuSeconds() - cpu0) / wall, "", 0);
    row("idle: CPU time / wall time, as run", "", (cpuRunSeconds() - run0) / wall, "", 0);
    window.reset();
    idleFloor(o);
}

// One writer at a steady rate into an empty log watched at checkMs / updateMs: for every line,
// the time from the write() that wrote it to the first paint that showed it or a later line
// (a fast writer's lines scroll past faster than they can be painted one by one).
void benchLatency(const Options& o, int checkMs, int updateMs, double rate)
{
    const std::string log = o.dir + "/bench-latency.log";
    const std::string timesPath = o.dir + "/bench-latency.times";
    std::remove(log.c_str());
    std::fclose(std::fopen(log.c_str(), "wb"));
    auto window = watchingWindow(o, log, checkMs, updateMs);
    waitFor(0.2);
    struct Paint {
        long long ns;
        std::int64_t lastLine;
    };
    std::vector<Paint> paints;
    paints.reserve(1 << 16);
    QObject::connect(window->MFileList, &textlist::LogView::painted,
                     [&](std::int64_t, std::int64_t lastLine) { paints.push_back({nowNs(), lastLine}); });
    runWriter({QString::fromStdString(log), "timed", QString::number(rate), QString::number(o.latencySeconds),
               QString::fromStdString(timesPath)});
    waitFor(2.0 * (checkMs + updateMs) / 1000 + 0.1); // the last lines reach the screen

    std::vector<double> latencies;
    std::size_t next = 0;
    long long unshown = 0;
    if (FILE* times = std::fopen(timesPath.c_str(), "r")) {
        long long first = 0;
        long long count = 0;
        long long ns = 0;
        while (std::fscanf(times, "%lld %lld %lld", &first, &count, &ns) == 3) {
            for (long long line = first; line < first + count; ++line) {
                while (next < paints.size() && (paints[next].lastLine < line || paints[next].ns < ns))
                    ++next;
                if (next == paints.size()) {
                    ++unshown;
                    continue;
                }
                latencies.push_back(static_cast<double>(paints[next].ns - ns) / 1e6);
            }
        }
        std::fclose(times);
    }
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) {
        return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(q * latencies.size()))];
    };
    const double bound = checkMs + updateMs + 16;
    char name[80];
    std::snprintf(name, sizeof name, "latency %d/%d ms, %g lines/s: p50", checkMs, updateMs, rate);
    row(name, "ms", at(0.5), "bound", bound);
    std::snprintf(name, sizeof name, "latency %d/%d ms, %g lines/s: p99", checkMs, updateMs, rate);
    row(name, "ms", at(0.99), "bound", bound);
    std::snprintf(name, sizeof name, "latency %d/%d ms, %g lines/s: max", checkMs, updateMs, rate);
    row(name, "ms", latencies.empty() ? 0.0 : latencies.back(), "bound", bound);
    if (unshown > 0 || latencies.empty())
        std::printf("!! %lld of the written lines never reached the screen\n", unshown);
    std::remove(log.c_str());
    std::remove(timesPath.c_str());
}

} // namespace bench
