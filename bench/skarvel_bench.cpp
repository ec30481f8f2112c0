// Measures Skarvel on a big generated log and prints each figure next to its ratio to a
// baseline measured in the same run:
//   open    first the window as on a first start (the default rules, the overview strip) on the
//           log, as instant below; then the first listing, as start-up does it, to the list
//           ready to paint  vs  read + memchr
//   scroll  random jumps, each painted offscreen at the window's size, default highlight rules on;
//           the overview strip's rule lines found on its worker, and the jumps painted with it;
//           again with wrapping on, the list at 1920x1080
//   check   the change check per call                                       vs  one 2000-byte read
//   follow  a writer adding lines fast while the real timers run at 10 ms / 10 ms
//   idle    watching an unchanged big file at 10 ms / 10 ms
//   search  counting matches in the find bar                       vs  grep -c, run as a child;
//           also typed key by key, from the last key to the complete count
//   filter  only matching lines: to the complete filtered view      vs  grep -c, run as a child,
//           also typed key by key, from the last key;
//           its memory per shown line, painting it with the default highlight rules, and
//           following the fast writer with it on
//   cold    first listing with the page cache dropped (root only)      vs  wc -l, also cold
//   latency time from a line's write() to the first paint that shows it (or a later line), at
//           10/10 ms and 300/300 ms, for a slow and a fast writer       vs  the promised bound
//   times   the time of every line, a log of each form in memory         vs  memchr for LF
//   input   the log piped in as fast as a writer can: into the spool while the window's thread
//           is blocked, and while the window follows it at 10 / 10 ms  vs  a reader that drops it
//   save    File > Save shown lines as…: the whole list        vs  a copy (read + write, synced);
//           the lines of a filter (a literal, in long runs or one line in 16)  vs  grep -F > file
//   merge   three logs of N lines each (synthetic times: some lines without one, a few late)
//           to their complete merged order by time, its memory per line, finding rows and
//           lines in it, and appending while following    vs  the running maximum + std::merge
//   gototime go to time in a listed log of N timed lines (one in ten without a time): the binary
//           search as the dialog runs it, per go          vs  the list reading one random line;
//           the scan from the start, for times out of order          vs  read + memchr
//   timeline a log of N lines over a day, counted by time bucket and highlight rule (the default
//           rules, and none) as View > Timeline's worker counts it, warm   vs  read + memchr;
//           the memory the count keeps
//   instant  (alone, not in the default run) a log of --instant-gb GB, made once and kept in --dir:
//           from the window shown to its last screen painted; to the whole log indexed  vs  wc -l
//           on the same file; to every background pass done (the index, the overview strip's
//           count of the default rules' lines)  vs  wc -l, and its CPU  vs  the index's; a hover
//           on the strip; the longest event-loop stall meanwhile; peak resident memory. Cold
//           (the page cache dropped before each, as root) and warm; find: warm again, with a
//           literal typed into the find bar as soon as the end shows, to its complete count  vs
//           grep -c on the same file
//   compressed the first --compressed-mb MB of the log in gzip, xz, zstd and bzip2: listing it to
//           painted, its restart points' memory, random jumps painted   vs  zcat | wc -l (and
//           xzcat, zstdcat, bzcat), run as a child
// Options: --dir D --lines N --line-length L --jumps J --follow-seconds S --follow-rate R
//          --idle-seconds S --latency-seconds S --colours on (every line of the log coloured
//          with terminal escapes: dim time, coloured level, 256 and true colour, bold)
//          --compressed-mb M --instant-gb G --instant-runs cold,warm,find
//          --scenarios open,check,follow,idle,latency,cold,search,filter,save,times,input,merge,mergedview,gototime,timeline,compressed
#include "core/FmSkarvel.h"
#include "platform/InputSpool.h"
#include "follow/TailChecksum.h"
#include "merge/ListedTimes.h"
#include "merge/MergedOrder.h"
#include "merge/TimeLookup.h"
#include "merge/TimeRecogniser.h"
#include "overview/OverviewStrip.h"
#include "search/FileSearch.h"
#include "search/ShownLinesWriter.h"
#include "settings/ConfigFile.h"
#include "tools/FindBar.h"
#include "tools/HighlightRules.h"
#include "tools/LogFilter.h"
#include "tools/LogFind.h"
#include "tools/MergedView.h"
#include "textlist/LogView.h"
#include "timeline/TimelineChart.h"
#include "timeline/TimelineModel.h"
#include "timeline/TimelineScan.h"
#include "unpack/UnpackedFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string dir;
    long long lines = 10'000'000;
    int lineLength = 110;
    int jumps = 1000;
    double followSeconds = 10;
    double followRate = 100'000;
    double idleSeconds = 10;
    double latencySeconds = 10;
    std::string scenarios = "open,check,follow,idle,latency,cold,search,filter,save,times,input,merge,mergedview,gototime,timeline,compressed";
    long long compressedMb = 256;
    double instantGb = 10;
    std::string instantRuns = "cold,warm";
    bool colours = false;
    bool wants(const char* scenario) const { return ("," + scenarios + ",").find("," + std::string(scenario) + ",") != std::string::npos; }
};

double seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// CPU time of the calling thread: what one core spends, however many others share the machine.
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// CPU time of all the process's threads, exact.
double processCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// CPU time of the process as the kernel accounts it at its ticks (getrusage). A program that
// wakes every 10 ms, in step with those ticks, is charged more than it runs: see cpuRunSeconds.
double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU time the scheduler measured its threads running, in nanoseconds summed over them
// (/proc/self/task/*/schedstat): exact, whatever the tick accounting does.
double cpuRunSeconds()
{
    double total = 0;
    const QDir tasks("/proc/self/task");
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        FILE* f = std::fopen(("/proc/self/task/" + task.toStdString() + "/schedstat").c_str(), "r");
        unsigned long long ns = 0;
        if (f && std::fscanf(f, "%llu", &ns) == 1)
            total += ns / 1e9;
        if (f)
            std::fclose(f);
    }
    return total;
}

long residentKiB()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// CR LF lines of lineLength bytes each, numbered; made once and kept while its size is right.
// Coloured, the same words wear escapes as a coloured console log does (the bytes count the
// escapes, so the lines show shorter).
std::string makeLog(const Options& o)
{
    const std::string path = o.dir + "/bench3-" + std::to_string(o.lines) + "x" + std::to_string(o.lineLength) +
                             (o.colours ? "-coloured" : "") + ".log";
    const char* form = o.colours ? "\x1b[2m2026-12-15 10:00:00.000\x1b[0m \x1b[32m%s\x1b[0m [\x1b[38;5;208mworker-%lld"
                                   "\x1b[0m] request \x1b[1m%lld\x1b[22m handled in \x1b[38;2;0;128;255m%lld\x1b[39m ms"
                                 : "2026-12-15 10:00:00.000 %s [worker-%lld] request %lld handled in %lld ms";
    struct stat st {};
    const long long size = o.lines * o.lineLength;
    if (::stat(path.c_str(), &st) == 0 && st.st_size == size)
        return path;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::string line(static_cast<std::size_t>(o.lineLength), 'x');
    std::string block;
    for (long long i = 0; i < o.lines; ++i) {
        // As a real log: one line in ten a warning, an error or a debug line.
        const char* level = i % 30 == 3 ? "WARN" : i % 30 == 13 ? "ERROR" : i % 30 == 23 ? "DEBUG" : "INFO";
        const int n = std::snprintf(line.data(), line.size(), form, level, i % 16, i, (i * 7919) % 1000);
        if (n < o.lineLength - 2)
            line[static_cast<std::size_t>(n)] = ' ';
        line[line.size() - 2] = '\r';
        line[line.size() - 1] = '\n';
        block += line;
        if (block.size() > (8 << 20)) {
            std::fwrite(block.data(), 1, block.size(), f);
            block.clear();
        }
    }
    std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
    return path;
}

// The baseline for the first listing: read in 1 MiB blocks and count LFs with memchr.
double readAndCount(const std::string& path, long long& lfs)
{
    const auto start = Clock::now();
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<char> buffer(1 << 20);
    lfs = 0;
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
        for (const char* p = buffer.data(); (p = static_cast<const char*>(std::memchr(p, '\n', buffer.data() + n - p))); ++p)
            ++lfs;
    ::close(fd);
    return seconds(start);
}

void row(const char* name, const char* unit, double value, const char* baselineName, double baseline)
{
    // Small ratios (CPU per wall time) get a fourth decimal: their targets sit at 0.008.
    const int decimals = value > -0.1 && value < 0.1 ? 4 : 3;
    if (baseline > 0)
        std::printf("%-44s %12.*f %-3s  %7.2fx %s\n", name, decimals, value, unit, value / baseline, baselineName);
    else
        std::printf("%-44s %12.*f %-3s\n", name, decimals, value, unit);
}

// Runs the event loop (sleeping while there is nothing to do) for the given time.
void waitFor(double secs)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(secs * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs events until the list has taken in the whole log its worker indexes (at once when none).
void waitIndexed(textlist::LogView& list)
{
    while (list.isIndexing()) {
        QEventLoop loop;
        QObject::connect(&list, &textlist::LogView::indexingFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Lists a log as the window does, and waits until the whole of it is listed.
void listWhole(const std::string& log, follow::ReadState& state, textlist::LogView& list, platform::Encoding encoding)
{
    follow::printFileStrings(log, state, list, encoding);
    waitIndexed(list);
}

// As on a first start: no preferences file beside the settings, so the window has the default
// highlight rules, the overview strip counting their lines and no timeline, as a new user has.
void firstStartDefaults(const Options& o)
{
    std::remove((o.dir + "/Skarvel.prefs").c_str());
}

// Runs events until every background pass of the window is done: the list's index, the
// overview strip's count of the rules' lines, the timeline's count when it shows.
void waitBackground(TFmSkarvel& window)
{
    waitIndexed(*window.MFileList);
    const auto busy = [&window] {
        const auto* strip = window.MFileList->findChild<overview::OverviewStrip*>();
        const timeline::TimelineModel* timeline = window.TimelineChart1->timeline();
        return (strip && strip->isScanning()) || (window.TimelineChart1->isVisible() && timeline && timeline->isCounting());
    };
    while (busy())
        waitFor(0.001);
}

long peakResidentKiB();

// Paints the list after each of jumps random scrolls: each paint's wall time and the process's
// CPU time for it (which a busy machine does not inflate), both sorted, in ms.
struct Paints {
    std::vector<double> wall;
    std::vector<double> cpu;
    double median() const { return wall[wall.size() / 2]; }
    double medianCpu() const { return cpu[cpu.size() / 2]; }
};
Paints paintRandomJumps(textlist::LogView& list, QImage& image, int jumps, std::mt19937_64& random)
{
    Paints p;
    for (int j = 0; j < jumps; ++j) {
        list.scrollToLine(static_cast<std::int64_t>(random() % static_cast<unsigned long long>(list.lineCount())));
        const double c = processCpuSeconds();
        const auto t = Clock::now();
        list.viewport()->render(&image);
        p.wall.push_back(seconds(t) * 1000);
        p.cpu.push_back((processCpuSeconds() - c) * 1000);
    }
    std::sort(p.wall.begin(), p.wall.end());
    std::sort(p.cpu.begin(), p.cpu.end());
    return p;
}

void benchOpenAndScroll(const Options& o, const std::string& log)
{
    long long lfs = 0;
    readAndCount(log, lfs); // warm the page cache
    double baseline = 1e9;
    for (int i = 0; i < 3; ++i)
        baseline = std::min(baseline, readAndCount(log, lfs));

    double open = 1e9;
    double endShown = 1e9;
    long addedKiB = 0;
    std::size_t indexBytes = 0;
    for (int round = 0; round < 3; ++round) {
        const long before = residentKiB();
        textlist::LogView list;
        list.resize(598, 429);
        // Painted as the window paints it: with the default highlight rules.
        tools::LineHighlighter rules;
        rules.setRules(tools::defaultHighlightRules());
        list.setLineColours(&rules);
        follow::ReadState state;
        QImage image(598, 429, QImage::Format_RGB32);
        const auto start = Clock::now();
        follow::printFileStrings(log, state, list, platform::Encoding::Ansi);
        list.viewport()->render(&image);
        endShown = std::min(endShown, seconds(start));
        waitIndexed(list);
        list.viewport()->render(&image);
        open = std::min(open, seconds(start));
        if (round == 0) // later rounds reuse the heap the first one freed
            addedKiB = residentKiB() - before;
        indexBytes = list.lines().index().memoryBytes() + list.lines().digestBytes();
        if (list.lineCount() != lfs)
            std::printf("!! listed %lld lines, the file has %lld\n", static_cast<long long>(list.lineCount()), lfs);

        if (round == 2) {
            row("open: read + memchr (baseline)", "s", baseline, "", 0);
            row("open: the end painted", "s", endShown, "", 0);
            row("open: whole log indexed and painted", "s", open, "baseline", baseline);
            row("open: index size", "MB", indexBytes / 1e6, "", 0);
            row("open: resident memory added", "MB", addedKiB / 1024.0, "", 0);

            std::mt19937_64 random(1);
            const Paints paints = paintRandomJumps(list, image, o.jumps, random);
            row("scroll: median paint", "ms", paints.median(), "", 0);
            row("scroll: maximum paint", "ms", paints.wall.back(), "", 0);
            row("scroll: median CPU", "ms", paints.medianCpu(), "", 0);
            row("scroll: maximum CPU", "ms", paints.cpu.back(), "", 0);

            // The overview strip beside the scroll bar, as the window shows it: the default
            // rules and one that colours one line in 16 ("[worker-3]"; the log has no errors or
            // warnings), their lines found on its worker, then the same jumps painted with it.
            list.show();
            overview::OverviewStrip strip(&list, nullptr, nullptr);
            std::vector<tools::HighlightRule> stripRules = tools::defaultHighlightRules();
            stripRules.push_back({search::Pattern{"[worker-3]", true, false}, QColor(), QColor(0x80, 0xC0, 0xFF)});
            const auto scanStart = Clock::now();
            strip.setRules(stripRules);
            while (strip.isScanning())
                waitFor(0.002);
            row("overview: rules' lines found", "s", seconds(scanStart), "baseline", baseline);
            waitFor(0.05); // the bins are computed a moment after the last lines came
            QImage stripImage(strip.size(), QImage::Format_RGB32);
            const auto firstStrip = Clock::now();
            strip.render(&stripImage);
            row("overview: first strip paint", "ms", seconds(firstStrip) * 1000, "", 0);
            std::vector<double> withStrip;
            std::vector<double> stripOnly;
            for (int j = 0; j < o.jumps; ++j) {
                list.scrollToLine(static_cast<std::int64_t>(random() % static_cast<unsigned long long>(list.lineCount())));
                const auto t = Clock::now();
                list.viewport()->render(&image);
                const auto stripStart = Clock::now();
                strip.render(&stripImage);
                stripOnly.push_back(seconds(stripStart) * 1000);
                withStrip.push_back(seconds(t) * 1000);
            }
            std::sort(withStrip.begin(), withStrip.end());
            std::sort(stripOnly.begin(), stripOnly.end());
            row("scroll: median paint, strip included", "ms", withStrip[withStrip.size() / 2], "", 0);
            row("scroll: maximum paint, strip included", "ms", withStrip.back(), "", 0);
            row("overview: median strip paint", "ms", stripOnly[stripOnly.size() / 2], "", 0);
            row("overview: maximum strip paint", "ms", stripOnly.back(), "", 0);
            int marked = 0;
            for (int b = 0; b < strip.bins(); ++b)
                marked += strip.ruleAt(b) >= 0 ? 1 : 0;
            row("overview: bins a rule marks", "", marked, "", 0);
            // Wrapping on, the list at a full-screen window's size (lines wider than it, as with a
            // long --line-length, wrap).
            list.resize(1920, 1080);
            QImage full(1920, 1080, QImage::Format_RGB32);
            list.setWrapLines(true);
            list.viewport()->render(&full); // lays the list out at its new size
            const Paints wrapped = paintRandomJumps(list, full, o.jumps, random);
            row("scroll, wrapped at 1920x1080: median paint", "ms", wrapped.median(), "", 0);
            row("scroll, wrapped at 1920x1080: maximum paint", "ms", wrapped.wall.back(), "", 0);
            row("scroll, wrapped at 1920x1080: median CPU", "ms", wrapped.medianCpu(), "", 0);
            row("scroll, wrapped at 1920x1080: maximum CPU", "ms", wrapped.cpu.back(), "", 0);
        }
    }
}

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

// Runs the log writer with these arguments while the event loop goes on (the window follows),
// until it ends; gives what it printed (the follow modes print the lines they wrote).
QByteArray runWriter(const QStringList& arguments)
{
    QProcess writer;
    writer.start(LOG_WRITER, arguments);
    writer.waitForStarted();
    QEventLoop loop;
    QObject::connect(&writer, &QProcess::finished, &loop, &QEventLoop::quit);
    if (writer.state() != QProcess::NotRunning)
        loop.exec();
    return writer.readAllStandardOutput();
}

// The fast writer of the follow scenarios: lines at --follow-rate for --follow-seconds.
QStringList fastWriter(const Options& o, const std::string& log)
{
    return {QString::fromStdString(log), "lines", QString::number(o.followRate), QString::number(o.followSeconds)};
}

std::unique_ptr<TFmSkarvel> watchingWindow(const Options& o, const std::string& log, int checkMs = 10,
                                           int updateMs = 10)
{
    settings::Settings s;
    s.TargetLog = log;
    s.CheckingSpeed = checkMs;
    s.UpdatingSpeed = updateMs;
    const std::string conf = o.dir + "/bench-Skarvel.conf";
    settings::SaveConfig(conf, s);
    firstStartDefaults(o);
    auto window = std::make_unique<TFmSkarvel>(conf);
    window->show();
    waitIndexed(*window->MFileList);
    window->BtnStartClick();
    return window;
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

// Empties the page cache, so that the next read of the log comes from the disk.
bool dropPageCache()
{
    ::sync();
    FILE* f = std::fopen("/proc/sys/vm/drop_caches", "w");
    if (!f)
        return false;
    const bool done = std::fputs("3\n", f) >= 0;
    return std::fclose(f) == 0 && done;
}

void benchCold(const std::string& log)
{
    if (::geteuid() != 0 || !dropPageCache()) {
        std::printf("cold: skipped (dropping the page cache needs root)\n");
        return;
    }
    auto start = Clock::now();
    QProcess wc;
    wc.start("wc", {"-l", QString::fromStdString(log)});
    wc.waitForFinished(-1);
    const double baseline = seconds(start);
    dropPageCache();
    textlist::LogView list;
    list.resize(598, 429);
    follow::ReadState state;
    QImage image(598, 429, QImage::Format_RGB32);
    start = Clock::now();
    follow::printFileStrings(log, state, list, platform::Encoding::Ansi);
    list.viewport()->render(&image);
    const double endShown = seconds(start);
    waitIndexed(list);
    list.viewport()->render(&image);
    const double open = seconds(start);
    row("cold: wc -l (baseline)", "s", baseline, "", 0);
    row("cold: the end painted", "s", endShown, "", 0);
    row("cold: whole log indexed and painted", "s", open, "wc -l", baseline);
}

long peakResidentKiB()
{
    long kib = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
                break;
        std::fclose(f);
    }
    return kib;
}

double timeWcL(const std::string& log)
{
    const auto start = Clock::now();
    QProcess wc;
    wc.start("wc", {"-l", QString::fromStdString(log)});
    wc.waitForFinished(-1);
    return seconds(start);
}

// The window opening a big log, as a user starts it: to the last screen painted, to the
// whole log indexed, and the longest the event loop was held up meanwhile.
double grepCount(const std::string& log, const QStringList& options, const QString& pattern, const QString& locale,
                 long long& count);

// findPattern: typed into the find bar as soon as the end is painted (none: no search); the
// search along the index is then timed to its complete count.
void instantRun(const Options& o, const std::string& log, const char* how, double wcL,
                const QString& findPattern = {})
{
    settings::Settings s;
    s.TargetLog = log;
    const std::string conf = o.dir + "/bench-Skarvel.conf";
    settings::SaveConfig(conf, s);
    firstStartDefaults(o);
    long long lfs = 0;
    struct stat st {};
    ::stat(log.c_str(), &st);
    const double cpu0 = processCpuSeconds();
    TFmSkarvel window(conf);
    window.resize(598, 429);
    double endPainted = -1;
    const auto start = Clock::now();
    QObject::connect(window.MFileList, &textlist::LogView::painted, [&](std::int64_t, std::int64_t last) {
        if (endPainted < 0 && last >= 0 && last == window.MFileList->lineCount() - 1)
            endPainted = seconds(start);
    });
    double longestStall = 0;
    auto lastTick = Clock::now();
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, seconds(lastTick));
        lastTick = Clock::now();
    });
    ticker.start();
    window.show();
    while (endPainted < 0 && seconds(start) < 60)
        waitFor(0.001);
    lastTick = Clock::now();
    longestStall = 0;
    tools::LogFind& find = *window.Find1;
    if (!findPattern.isEmpty()) {
        find.setDebounce(0);
        find.open();
        find.setOptions(true, false);
        find.bar()->field()->setText(findPattern);
    }
    waitIndexed(*window.MFileList);
    const double indexed = seconds(start);
    const double indexCpu = processCpuSeconds() - cpu0;
    waitBackground(window);
    const double done = seconds(start);
    const double doneCpu = processCpuSeconds() - cpu0;
    // Hovering the middle of the strip: its lines there found again, to the tooltip's text.
    double hovered = -1;
    if (auto* strip = window.MFileList->findChild<overview::OverviewStrip*>(); strip && strip->bins() > 0) {
        const auto hover = Clock::now();
        while (strip->describe(strip->bins() / 2).isEmpty() && seconds(hover) < 10)
            waitFor(0.0005);
        hovered = seconds(hover);
    }
    while (!findPattern.isEmpty() && find.isSearching())
        waitFor(0.001);
    const double found = seconds(start);
    ticker.stop();
    lfs = window.MFileList->lineCount();
    char name[80];
    std::snprintf(name, sizeof name, "instant %s: last screen painted", how);
    row(name, "ms", endPainted * 1000, "", 0);
    std::snprintf(name, sizeof name, "instant %s: wc -l (baseline)", how);
    row(name, "s", wcL, "", 0);
    std::snprintf(name, sizeof name, "instant %s: whole log indexed", how);
    row(name, "s", indexed, "wc -l", wcL);
    std::snprintf(name, sizeof name, "instant %s: every background pass done", how);
    row(name, "s", done, "wc -l", wcL);
    std::snprintf(name, sizeof name, "instant %s: CPU, to indexed / to all done", how);
    row(name, "s", indexCpu, "", 0);
    row(name, "s", doneCpu, "indexed", indexCpu);
    std::snprintf(name, sizeof name, "instant %s: strip hovered, its lines told", how);
    row(name, "ms", hovered * 1000, "", 0);
    std::snprintf(name, sizeof name, "instant %s: peak resident memory so far", how);
    row(name, "MB", peakResidentKiB() / 1024.0, "", 0);
    std::snprintf(name, sizeof name, "instant %s: longest event-loop stall", how);
    row(name, "ms", longestStall * 1000, "", 0);
    std::printf("instant %s: %lld lines listed, %.1f GB\n", how, lfs, st.st_size / 1e9);
    if (!findPattern.isEmpty()) {
        long long grepMatches = 0;
        const double grep = grepCount(log, {"-F"}, findPattern, "C", grepMatches);
        std::snprintf(name, sizeof name, "instant %s: grep -c (baseline)", how);
        row(name, "s", grep, "", 0);
        std::snprintf(name, sizeof name, "instant %s: found along the index, complete", how);
        row(name, "s", found, "grep -c", grep);
        std::snprintf(name, sizeof name, "instant %s: complete after the index", how);
        row(name, "ms", (found - indexed) * 1000, "", 0);
        if (static_cast<long long>(find.matchCount()) != grepMatches)
            std::printf("!! found %zu lines, grep found %lld\n", find.matchCount(), grepMatches);
    }
}

void benchInstant(Options o)
{
    o.lines = static_cast<long long>(o.instantGb * 1e9 / o.lineLength);
    const std::string log = makeLog(o);
    std::printf("instant: log of %lld lines, %.1f GB\n", o.lines, o.lines * o.lineLength / 1e9);
    if (o.instantRuns.find("cold") == std::string::npos) {
    } else if (::geteuid() == 0 && dropPageCache()) {
        const double wcL = timeWcL(log);
        dropPageCache();
        instantRun(o, log, "cold", wcL);
    } else {
        std::printf("instant cold: skipped (dropping the page cache needs root)\n");
    }
    if (o.instantRuns.find("warm") != std::string::npos) {
        const double wcL = std::min(timeWcL(log), timeWcL(log));
        instantRun(o, log, "warm", wcL);
    }
    if (o.instantRuns.find("find") != std::string::npos) {
        const double wcL = std::min(timeWcL(log), timeWcL(log));
        instantRun(o, log, "warm, find typed at once", wcL, "request 77");
    }
}

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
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

// grep -c over the log as a child process: its time (best of two) and its count.
double grepCount(const std::string& log, const QStringList& options, const QString& pattern, const QString& locale,
                 long long& count)
{
    double best = 1e9;
    for (int i = 0; i < 2; ++i) {
        QProcess grep;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", locale);
        grep.setProcessEnvironment(env);
        const auto start = Clock::now();
        grep.start("grep", QStringList(options) << "-c" << "--" << pattern << QString::fromStdString(log));
        grep.waitForFinished(-1);
        best = std::min(best, seconds(start));
        count = grep.readAllStandardOutput().trimmed().toLongLong();
    }
    return best;
}

QString utf8Locale()
{
    const QString lang = qEnvironmentVariable("LANG");
    return lang.contains("UTF-8", Qt::CaseInsensitive) || lang.contains("utf8", Qt::CaseInsensitive) ? lang
                                                                                                      : "C.UTF-8";
}

struct SearchRun {
    double seconds = 0;     // pattern applied to the count complete
    double firstMatch = -1; // pattern applied to the first match selected
    double longestStall = 0;
    std::size_t count = 0;
};

// Types a pattern into the find bar of a window over the log (the pause before searching left
// out) and runs the event loop until the count is complete.
SearchRun findInWindow(TFmSkarvel& window, const QString& pattern, bool matchCase, bool regex)
{
    tools::LogFind& find = *window.Find1;
    find.open();
    find.bar()->field()->clear();
    window.MFileList->scrollToLine(window.MFileList->lineCount() / 2);
    find.setOptions(matchCase, regex);
    find.setDebounce(0);
    SearchRun run;
    QEventLoop loop;
    Clock::time_point start;
    auto lastTick = Clock::now();
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        run.longestStall = std::max(run.longestStall, seconds(lastTick));
        lastTick = Clock::now();
    });
    const auto c1 = QObject::connect(&find, &tools::LogFind::currentChanged, [&] {
        if (run.firstMatch < 0)
            run.firstMatch = seconds(start);
    });
    const auto c2 = QObject::connect(&find, &tools::LogFind::searchFinished, [&] {
        run.seconds = seconds(start);
        loop.quit();
    });
    find.bar()->field()->setText(pattern);
    // The search starts when the pause (0 ms here) ends, at the next turn of the event loop.
    QTimer::singleShot(0, [&] {
        start = Clock::now();
        lastTick = start;
        ticker.start();
    });
    loop.exec();
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    run.count = find.matchCount();
    return run;
}

// Types text into the find field key by key, kKeyGapMs apart, as a person types it (each key
// a key press the field handles, the pause after typing as the program has it), and runs the
// event loop until done() says, after the last key, that the result is complete: the seconds
// from the last key to then.
constexpr int kKeyGapMs = 50;
double typeIntoField(QLineEdit* field, const QString& text, const std::function<bool()>& done,
                     const std::function<void(const std::function<void()>&)>& onUpdate)
{
    field->clear();
    waitFor(0.3); // what clearing started is over
    QEventLoop loop;
    Clock::time_point last;
    bool typed = false;
    double took = 0;
    onUpdate([&] {
        if (typed && done() && took == 0) {
            took = seconds(last);
            loop.quit();
        }
    });
    for (qsizetype i = 0; i < text.size(); ++i) {
        QTimer::singleShot(kKeyGapMs * static_cast<int>(i + 1), [&, i] {
            const QString key = text.mid(i, 1);
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, key);
            if (i + 1 == text.size()) {
                last = Clock::now();
                typed = true;
            }
            QCoreApplication::sendEvent(field, &press);
            QCoreApplication::sendEvent(field, &release);
        });
    }
    loop.exec();
    return took;
}

void benchSearch(const Options& o, const std::string& log)
{
    settings::Settings s;
    s.TargetLog = log;
    s.encoding = platform::Encoding::Utf8;
    const std::string conf = o.dir + "/bench-Skarvel.conf";
    settings::SaveConfig(conf, s);
    TFmSkarvel window(conf);
    window.show();

    struct Case {
        const char* name;
        QString pattern;
        bool matchCase;
        bool regex;
        QStringList grepOptions;
        QString locale;
    };
    const std::vector<Case> cases = {
        {"search: literal (1% of lines)", "request 77", true, false, {"-F"}, "C"},
        {"search: regex (10% of lines)", "handled in 9[0-9][0-9] ms", true, true, {"-E"}, "C"},
        {"search: case-insensitive literal", "REQUEST 77", false, false, {"-i", "-F"}, utf8Locale()},
    };
    for (const Case& c : cases) {
        long long grepMatches = 0;
        const double grep = grepCount(log, c.grepOptions, c.pattern, c.locale, grepMatches);
        SearchRun best;
        best.seconds = 1e9;
        double worstStall = 0;
        double worstFirst = 0;
        for (int i = 0; i < 2; ++i) {
            const SearchRun run = findInWindow(window, c.pattern, c.matchCase, c.regex);
            worstStall = std::max(worstStall, run.longestStall);
            worstFirst = std::max(worstFirst, run.firstMatch);
            if (run.seconds < best.seconds)
                best = run;
        }
        row((std::string(c.name) + ", grep -c").c_str(), "s", grep, "", 0);
        row(c.name, "s", best.seconds, "grep -c", grep);
        row("  first match shown after", "ms", worstFirst * 1000, "", 0);
        row("  longest event-loop stall", "ms", worstStall * 1000, "", 0);
        row("  matching lines", "", static_cast<double>(best.count), "", 0);
        if (static_cast<long long>(best.count) != grepMatches)
            std::printf("!! found %zu lines, grep found %lld\n", best.count, grepMatches);
        if (c.regex)
            row("  memory of the results", "MB", window.Find1->resultBytes() / 1e6, "", 0);
    }

    {
        // From the last key typed to the complete count, the find bar as it is (its pause too).
        const QString pattern = "request 77";
        long long grepMatches = 0;
        const double grep = grepCount(log, {"-F"}, pattern, "C", grepMatches);
        tools::LogFind& find = *window.Find1;
        find.open();
        find.setOptions(true, false);
        find.setDebounce(150);
        window.MFileList->scrollToLine(0);
        double best = 1e9;
        for (int i = 0; i < 3; ++i) {
            QMetaObject::Connection c;
            best = std::min(best, typeIntoField(
                                      find.bar()->field(), pattern, [&] { return !find.isSearching(); },
                                      [&](const std::function<void()>& f) {
                                          c = QObject::connect(&find, &tools::LogFind::searchFinished, f);
                                      }));
            QObject::disconnect(c);
            if (static_cast<long long>(find.matchCount()) != grepMatches)
                std::printf("!! found %zu lines, grep found %lld\n", find.matchCount(), grepMatches);
        }
        row("search: typed, grep -c", "s", grep, "", 0);
        row("search: typed, from the last key to the count", "s", best, "grep -c", grep);
        find.setDebounce(0);
    }

    // A screen full of highlighted matches, at random places.
    findInWindow(window, "INFO", true, false);
    QImage image(window.MFileList->viewport()->size(), QImage::Format_RGB32);
    std::mt19937_64 random(2);
    std::vector<double> paints;
    for (int j = 0; j < o.jumps; ++j) {
        window.MFileList->scrollToLine(
            static_cast<std::int64_t>(random() % static_cast<unsigned long long>(window.MFileList->lineCount())));
        const auto t = Clock::now();
        window.MFileList->viewport()->render(&image);
        paints.push_back(seconds(t) * 1000);
    }
    std::sort(paints.begin(), paints.end());
    row("search: median paint, all highlighted", "ms", paints[paints.size() / 2], "", 0);
    row("search: maximum paint, all highlighted", "ms", paints.back(), "", 0);
}

// Following the fast writer with only the lines of about 1% shown: CPU / wall, and every
// matching line of the file shown once, in order.
void benchFollowFiltered(const Options& o)
{
    const std::string log = o.dir + "/bench-follow-filter.log";
    std::remove(log.c_str());
    std::fclose(std::fopen(log.c_str(), "wb"));
    auto window = watchingWindow(o, log);
    const QString pattern = "77 of the";
    window->Find1->setOptions(true, false);
    window->Find1->bar()->field()->setText(pattern);
    window->Filter1->setShow(search::Show::Matching);
    const double cpu0 = cpuSeconds();
    const auto wall0 = Clock::now();
    runWriter(fastWriter(o, log));
    const double cpu = cpuSeconds() - cpu0;
    const double wall = seconds(wall0);
    waitFor(0.1);
    long long expected = 0;
    std::string text;
    if (FILE* f = std::fopen(log.c_str(), "rb")) {
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, f))
            expected += std::strstr(buffer, "77 of the") != nullptr;
        std::fclose(f);
    }
    textlist::LogView& view = *window->MFileList;
    bool inOrder = true;
    for (std::int64_t r = 0; r < view.rowCount(); ++r)
        inOrder = inOrder && view.lineText(view.lineAtRow(r)).contains(pattern) &&
                  (r == 0 || view.lineAtRow(r) > view.lineAtRow(r - 1));
    row("follow, filtered: CPU time / wall time", "", cpu / wall, "", 0);
    row("follow, filtered: lines shown", "", static_cast<double>(view.rowCount()), "matching in the file",
        static_cast<double>(expected));
    if (view.rowCount() != expected || !inOrder)
        std::printf("!! shows %lld lines (%s), the file has %lld matching\n", static_cast<long long>(view.rowCount()),
                    inOrder ? "in order" : "NOT in order", expected);
    std::remove(log.c_str());
}

// Only the lines with a literal in about 1% of them: the pattern is set with the find bar
// closed, so that only the filter searches, and the event loop runs until the view is complete.
void benchFilter(const Options& o, const std::string& log)
{
    settings::Settings s;
    s.TargetLog = log;
    s.encoding = platform::Encoding::Utf8;
    const std::string conf = o.dir + "/bench-Skarvel.conf";
    settings::SaveConfig(conf, s);
    TFmSkarvel window(conf);
    window.show();
    const QString pattern = "request 77";
    long long grepMatches = 0;
    const double grep = grepCount(log, {"-F"}, pattern, "C", grepMatches);
    tools::LogFilter& filter = *window.Filter1;
    window.Find1->setOptions(true, false);
    window.Find1->bar()->field()->setText(pattern);
    double best = 1e9;
    double worstStall = 0;
    for (int i = 0; i < 2; ++i) {
        filter.setShow(search::Show::All);
        QEventLoop loop;
        QTimer ticker;
        ticker.setInterval(1);
        auto lastTick = Clock::now();
        const auto start = Clock::now();
        double stall = 0;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            stall = std::max(stall, seconds(lastTick));
            lastTick = Clock::now();
            if (!filter.isComputing())
                loop.quit();
        });
        filter.setShow(search::Show::Matching);
        ticker.start();
        loop.exec();
        best = std::min(best, seconds(start));
        worstStall = std::max(worstStall, stall);
    }
    const std::int64_t rows = window.MFileList->rowCount();
    row("filter: literal (1% of lines), grep -c", "s", grep, "", 0);
    row("filter: literal (1% of lines) to the complete view", "s", best, "grep -c", grep);
    row("  longest event-loop stall", "ms", worstStall * 1000, "", 0);
    row("  lines shown", "", static_cast<double>(rows), "", 0);
    if (rows != grepMatches)
        std::printf("!! shows %lld lines, grep found %lld\n", static_cast<long long>(rows), grepMatches);
    row("  memory per shown line", "bytes", static_cast<double>(filter.rows().memoryBytes()) / std::max<std::int64_t>(1, rows),
        "", 0);
    {
        // From the last key typed to the complete view, with only matching lines shown already.
        QLineEdit* field = window.Find1->bar()->field();
        double typed = 1e9;
        for (int i = 0; i < 3; ++i) {
            QMetaObject::Connection c;
            typed = std::min(typed, typeIntoField(
                                        field, pattern,
                                        [&] { return filter.pattern().text == pattern && !filter.isComputing(); },
                                        [&](const std::function<void()>& f) {
                                            c = QObject::connect(&filter, &tools::LogFilter::rowsDecided, f);
                                        }));
            QObject::disconnect(c);
            if (window.MFileList->rowCount() != grepMatches)
                std::printf("!! shows %lld lines, grep found %lld\n",
                            static_cast<long long>(window.MFileList->rowCount()), grepMatches);
        }
        row("filter: typed, from the last key to the complete view", "s", typed, "grep -c", grep);
    }

    // Random jumps in the filtered view, painted with the default highlight rules.
    QImage image(window.MFileList->viewport()->size(), QImage::Format_RGB32);
    std::mt19937_64 random(3);
    std::vector<double> paints;
    for (int j = 0; j < o.jumps; ++j) {
        window.MFileList->scrollToRow(static_cast<std::int64_t>(random() % static_cast<unsigned long long>(std::max<std::int64_t>(1, rows))));
        const auto t = Clock::now();
        window.MFileList->viewport()->render(&image);
        paints.push_back(seconds(t) * 1000);
    }
    std::sort(paints.begin(), paints.end());
    row("filter: median paint, highlight rules on", "ms", paints[paints.size() / 2], "", 0);
    row("filter: maximum paint, highlight rules on", "ms", paints.back(), "", 0);

    // Three lines of context around each match: the rows over the same matches, painted.
    auto switched = Clock::now();
    {
        const QSignalBlocker quiet(&filter); // the preferences file is not written
        filter.setContext(3);
    }
    row("filter, context 3: switching to it", "ms", seconds(switched) * 1000, "", 0);
    const std::int64_t contextRows = window.MFileList->rowCount();
    row("  lines shown", "", static_cast<double>(contextRows), "", 0);
    row("  memory per matching line", "bytes",
        static_cast<double>(filter.rows().memoryBytes()) / std::max<std::int64_t>(1, rows), "", 0);
    paints.clear();
    for (int j = 0; j < o.jumps; ++j) {
        window.MFileList->scrollToRow(
            static_cast<std::int64_t>(random() % static_cast<unsigned long long>(std::max<std::int64_t>(1, contextRows))));
        const auto t = Clock::now();
        window.MFileList->viewport()->render(&image);
        paints.push_back(seconds(t) * 1000);
    }
    std::sort(paints.begin(), paints.end());
    row("filter, context 3: median paint", "ms", paints[paints.size() / 2], "", 0);
    row("filter, context 3: maximum paint", "ms", paints.back(), "", 0);
    {
        const QSignalBlocker quiet(&filter);
        filter.setContext(0);
    }

    // The same over a million matches, one every ten lines.
    search::RowMap many(search::Show::Matching);
    std::vector<std::int64_t> matches;
    for (std::int64_t m = 0; m < 10'000'000; m += 10)
        matches.push_back(m);
    many.add(matches, 10'000'000);
    switched = Clock::now();
    many.setContext(3);
    row("context 3 over 1 million matches: switching to it", "ms", seconds(switched) * 1000, "", 0);
    const std::int64_t manyRows = many.rowCount(10'000'000);
    std::int64_t sum = 0;
    const auto looked = Clock::now();
    for (int j = 0; j < 100'000; ++j)
        sum += many.lineAt(static_cast<std::int64_t>(random() % static_cast<unsigned long long>(manyRows)));
    row("  line of a random row", "us", seconds(looked) * 10, "", 0);
    row("  memory per matching line", "bytes", static_cast<double>(many.memoryBytes()) / 1e6, "", 0);
    if (sum < 0)
        std::printf("!!\n");
}

// A log of one time form, its lines about --line-length bytes, each 10 ms after the one
// before; at most 2 million lines (about 220 MB), made once and kept in --dir.
struct TimeLog {
    const char* name;
    // Writes line i's text (without its line end) into out, gives its length.
    int (*write)(char* out, std::size_t size, long long i, const std::tm& t, int millis);
    const char* lineEnd;
};

const std::vector<TimeLog>& timeLogs()
{
    static const std::vector<TimeLog> logs = {
        {"iso-space-comma", [](char* out, std::size_t size, long long i, const std::tm& t, int ms) {
             return std::snprintf(out, size, "%04d-%02d-%02d %02d:%02d:%02d,%03d INFO [worker-%lld] request %lld handled",
                                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, ms, i % 16, i);
         }, "\r\n"},
        {"iso-t-zulu", [](char* out, std::size_t size, long long i, const std::tm& t, int ms) {
             return std::snprintf(out, size, "[%04d-%02d-%02dT%02d:%02d:%02d.%03d123Z] level=info msg=\"request %lld\"",
                                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, ms, i);
         }, "\n"},
        {"iso-with-traces", [](char* out, std::size_t size, long long i, const std::tm& t, int ms) {
             if (i % 4 == 3) // a quarter of the lines have no time: each is tried in every form
                 return std::snprintf(out, size, "\tat com.example.Worker.handle(Worker.java:%lld)", i % 1000);
             return std::snprintf(out, size, "%04d-%02d-%02d %02d:%02d:%02d.%03d ERROR request %lld failed",
                                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, ms, i);
         }, "\n"},
        {"syslog", [](char* out, std::size_t size, long long i, const std::tm& t, int) {
             static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
             return std::snprintf(out, size, "%s %2d %02d:%02d:%02d host app[%lld]: request %lld handled", months[t.tm_mon],
                                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 1000 + i % 16, i);
         }, "\n"},
        {"rfc5424", [](char* out, std::size_t size, long long i, const std::tm& t, int ms) {
             return std::snprintf(out, size, "<34>1 %04d-%02d-%02dT%02d:%02d:%02d.%03dZ host app %lld - - request %lld",
                                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, ms, 1000 + i % 16, i);
         }, "\n"},
        {"web-combined", [](char* out, std::size_t size, long long i, const std::tm& t, int) {
             static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
             return std::snprintf(out, size, "10.0.%lld.%lld - - [%02d/%s/%04d:%02d:%02d:%02d +0000] \"GET /r/%lld HTTP/1.1\" 200 512 \"-\" \"curl/8\"",
                                  i % 256, i % 100, t.tm_mday, months[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec, i);
         }, "\n"},
        {"epoch-millis", [](char* out, std::size_t size, long long i, const std::tm&, int) {
             return std::snprintf(out, size, "%lld job %lld done", 1797411600000LL + i * 10, i);
         }, "\n"},
    };
    return logs;
}

std::string makeTimeLog(const Options& o, const TimeLog& form)
{
    const long long lines = std::min(o.lines, 2'000'000LL);
    const std::string path = o.dir + "/bench-times-" + form.name + "-" + std::to_string(lines) + "x" + std::to_string(o.lineLength) + ".log";
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[1 << 16];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
        if (!text.empty())
            return text;
    }
    std::vector<char> line(static_cast<std::size_t>(o.lineLength) + 256);
    for (long long i = 0; i < lines; ++i) {
        const long long millis = i * 10;
        const std::time_t second = 1797411600 + millis / 1000;
        std::tm t {};
        gmtime_r(&second, &t);
        int n = form.write(line.data(), line.size(), i, t, static_cast<int>(millis % 1000));
        n = std::min(n, static_cast<int>(line.size()) - 1);
        text.append(line.data(), static_cast<std::size_t>(n));
        if (n < o.lineLength - 2)
            text.append(static_cast<std::size_t>(o.lineLength - 2 - n), 'x');
        text += form.lineEnd;
    }
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    return text;
}

// The time of every line of a log of each form, the form detected from its first lines, vs
// finding its line ends with memchr; both over the same bytes in memory, best of three, timed by
// the thread's CPU time (the machine's other loads do not count).
void benchTimes(const Options& o)
{
    for (const TimeLog& form : timeLogs()) {
        const std::string text = makeTimeLog(o, form);
        const char* begin = text.data();
        const char* end = begin + text.size();
        double baseline = 1e9;
        long long lfs = 0;
        for (int round = 0; round < 3; ++round) {
            const double start = threadCpuSeconds();
            lfs = 0;
            for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))); ++p)
                ++lfs;
            baseline = std::min(baseline, threadCpuSeconds() - start);
        }
        double best = 1e9;
        long long timed = 0;
        long long lines = 0;
        bool ordered = true;
        merge::TimeForm detected = merge::TimeForm::None;
        for (int round = 0; round < 3; ++round) {
            const double start = threadCpuSeconds();
            merge::TimeRecogniser recogniser(merge::TimeContext {1797422400, std::nullopt});
            recogniser.detect(std::string_view(begin, std::min<std::size_t>(text.size(), 1 << 16)));
            detected = recogniser.form();
            timed = lines = 0;
            std::int64_t last = INT64_MIN;
            for (const char* p = begin; p < end;) {
                const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
                const char* lineEnd = lf ? lf : end;
                if (const auto t = recogniser.timeOf(std::string_view(p, lineEnd - p))) {
                    ++timed;
                    ordered = ordered && *t >= last;
                    last = *t;
                }
                ++lines;
                p = lineEnd + 1;
            }
            best = std::min(best, threadCpuSeconds() - start);
        }
        const double mb = text.size() / 1e6;
        row((std::string("times: memchr for LF, ") + form.name).c_str(), "MB/s", mb / baseline, "", 0);
        row((std::string("times: time of every line, ") + form.name).c_str(), "MB/s", mb / best, "memchr", mb / baseline);
        std::printf("  %lld lines, %lld with a time, form %s\n", lines, timed, merge::timeFormName(detected));
        const long long expected = std::string_view(form.name) == "iso-with-traces" ? lines - lines / 4 : lines;
        if (timed != expected || lines != lfs || !ordered)
            std::printf("!! %lld of %lld lines with a time (%lld expected)%s\n", timed, lines, expected,
                        ordered ? "" : ", NOT in order");
    }
}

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

// The baseline of a save of the whole list: the file read and written in 1 MiB blocks, synced.
double copyFile(const std::string& from, const std::string& to)
{
    const auto start = Clock::now();
    const int in = ::open(from.c_str(), O_RDONLY);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> buffer(1 << 20);
    ssize_t n;
    while ((n = ::read(in, buffer.data(), buffer.size())) > 0)
        if (::write(out, buffer.data(), static_cast<std::size_t>(n)) != n)
            std::printf("!! short write\n");
    ::fsync(out);
    ::close(out);
    ::close(in);
    return seconds(start);
}

// Saves the shown lines of a listed log, best of two; checks the size written.
double timeSave(const lines::FileLines& list, const search::RowMap& rows, const std::string& target, long long size)
{
    double best = 1e9;
    for (int i = 0; i < 2; ++i) {
        const auto start = Clock::now();
        search::ShownLinesWriter writer({list.snapshot(0), rows, target, {}});
        std::atomic<bool> cancel{false};
        const search::ShownLinesWriter::Outcome outcome = writer.run(cancel, [](int) {});
        best = std::min(best, seconds(start));
        struct stat st {};
        ::stat(target.c_str(), &st);
        if (!outcome.complete || st.st_size != size)
            std::printf("!! saved %lld bytes, %lld expected: %s\n", static_cast<long long>(st.st_size), size,
                        outcome.error.toStdString().c_str());
    }
    return best;
}

void benchSave(const Options& o, const std::string& log)
{
    lines::FileLines list;
    {
        const platform::ReadOnlyFile file(log);
        std::int64_t reached = 0;
        list.append(file, 0, file.size(), platform::Encoding::Utf8, reached);
    }
    const std::string target = o.dir + "/bench-saved.log";
    double copy = 1e9;
    for (int i = 0; i < 2; ++i)
        copy = std::min(copy, copyFile(log, target));
    const double whole = timeSave(list, search::RowMap(search::Show::All), target, list.end());
    row("save: whole list, copy (read + write, synced)", "s", copy, "", 0);
    row("save: whole list", "s", whole, "copy", copy);

    // The lines a filter shows, found beforehand as the filter finds them: in a few long runs,
    // and every sixteenth line, each a run of its own.
    for (const QString& pattern : {QString("request 77"), QString("[worker-3]")}) {
        search::RowMap rows(search::Show::Matching);
        search::FileSearch find({pattern, true, false}, list.snapshot(), {{0, 0, list.end()}});
        std::atomic<bool> cancel{false};
        std::vector<std::int64_t> matches;
        find.run(cancel, [&](search::FileSearch::Progress&& p) { matches.insert(matches.end(), p.lines.begin(), p.lines.end()); });
        rows.add(matches, list.lineCount());
        double grep = 1e9;
        for (int i = 0; i < 2; ++i) {
            QProcess process;
            process.setStandardOutputFile(QString::fromStdString(target));
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("LC_ALL", "C");
            process.setProcessEnvironment(env);
            const auto start = Clock::now();
            process.start("grep", {"-F", "--", pattern, QString::fromStdString(log)});
            process.waitForFinished(-1);
            grep = std::min(grep, seconds(start));
        }
        struct stat st {};
        ::stat(target.c_str(), &st);
        const double filtered = timeSave(list, rows, target, st.st_size);
        const std::string name = "save: only \"" + pattern.toStdString() + "\"";
        row((name + ", grep -F > file").c_str(), "s", grep, "", 0);
        row(name.c_str(), "s", filtered, "grep -F > file", grep);
        row("  lines saved", "", static_cast<double>(matches.size()), "", 0);
    }
    std::remove(target.c_str());
}

// The file to write a generated log into; null when a log of that name is kept from an earlier
// run (the logs are kept in --dir, since making a big one takes a while).
FILE* newLog(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && st.st_size > 0)
        return nullptr;
    return std::fopen(path.c_str(), "wb");
}

// Adds the n bytes of text to block as one line, padded with spaces to lineLength bytes with
// its LF (a longer text is cut), and writes block to f once it holds 8 MiB.
void appendPadded(std::string& block, const char* text, int n, long long lineLength, FILE* f)
{
    const std::size_t width = static_cast<std::size_t>(std::max(1LL, lineLength) - 1);
    const std::size_t used = std::min(static_cast<std::size_t>(std::max(0, n)), width);
    block.append(text, used);
    block.append(width - used, ' ');
    block += '\n';
    if (block.size() > (8 << 20)) {
        std::fwrite(block.data(), 1, block.size(), f);
        block.clear();
    }
}

// A log of o.lines lines of about o.lineLength bytes whose times run over one day, one line in
// 50 a WARN, one in 400 an ERROR, one in 10 a DEBUG.
std::string makeTimedLog(const Options& o)
{
    const std::string path = o.dir + "/bench-timed-" + std::to_string(o.lines) + "x" + std::to_string(o.lineLength) + ".log";
    FILE* f = newLog(path);
    if (!f)
        return path;
    std::string block;
    char line[512];
    for (long long i = 0; i < o.lines; ++i) {
        const long long ms = i * 86'400'000LL / std::max(1LL, o.lines);
        const char* level = i % 400 == 0 ? "ERROR" : i % 50 == 0 ? "WARN" : i % 10 == 0 ? "DEBUG" : "INFO";
        int n = std::snprintf(line, sizeof line, "2026-12-15 %02lld:%02lld:%02lld.%03lld %s [worker-%lld] request %lld handled",
                              ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000, level, i % 16, i);
        appendPadded(block, line, n, o.lineLength, f);
    }
    std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
    return path;
}

void benchTimeline(const Options& o)
{
    const std::string log = makeTimedLog(o);
    lines::FileLines list;
    {
        const platform::ReadOnlyFile file(log);
        std::int64_t reached = 0;
        list.append(file, 0, file.size(), platform::Encoding::Utf8, reached);
    }
    const double mb = static_cast<double>(list.end()) / 1e6;
    std::printf("timeline log: %lld lines, %.1f MB\n", static_cast<long long>(list.lineCount()), mb);
    long long lfs = 0;
    double baseline = 1e9;
    for (int i = 0; i < 3; ++i)
        baseline = std::min(baseline, readAndCount(log, lfs));
    row("timeline: read + memchr (baseline)", "MB/s", mb / baseline, "", 0);
    const std::vector<tools::HighlightRule> defaults = tools::defaultHighlightRules();
    for (const bool withRules : {true, false}) {
        timeline::TimelineRules rules;
        if (withRules)
            for (const auto& r : defaults)
                rules.highlights.push_back(r.pattern);
        const int classes = static_cast<int>(rules.highlights.size()) + 1;
        double best = 1e9;
        std::size_t kept = 0;
        std::int64_t counted = 0;
        for (int i = 0; i < 2; ++i) {
            const std::atomic<bool> cancel{false};
            const auto start = Clock::now();
            const timeline::TimelineOutcome out =
                timeline::countTimeline(list.snapshot(), timeline::TimelineState(classes, 0, {}), rules, cancel);
            best = std::min(best, seconds(start));
            kept = out.buckets.memoryBytes() + sizeof(timeline::TimelineState) + out.state->buckets.memoryBytes();
            counted = out.buckets.lineTotal();
        }
        const std::string name = withRules ? "timeline: count, default highlight rules" : "timeline: count, no rules";
        row(name.c_str(), "MB/s", mb / best, "memchr", mb / baseline);
        row("  lines counted", "", static_cast<double>(counted), "", 0);
        row("  memory kept (buckets and state)", "KB", kept / 1024.0, "", 0);
        row("  memory read through (blocks)", "KB", (timeline::kCountBlock + 2 * lines::ListedBytes::kBlockSize) / 1024.0, "", 0);
    }
}

// One of the three logs the merged view is measured on: o.lines lines over a day, log k's
// lines a third of a step after log k - 1's, so the three interleave line by line.
std::string makeMergeLog(const Options& o, int k)
{
    const std::string path = o.dir + "/bench-merge-" + std::to_string(k) + "-" + std::to_string(o.lines) + "x" +
                             std::to_string(o.lineLength) + ".log";
    FILE* f = newLog(path);
    if (!f)
        return path;
    std::string block;
    char line[512];
    const long long step = std::max(3LL, 86'400'000'000LL / std::max(1LL, o.lines));
    for (long long i = 0; i < o.lines; ++i) {
        const long long us = i * step + k * (step / 3);
        int n = std::snprintf(line, sizeof line, "2026-12-15T%02lld:%02lld:%02lld.%06lldZ INFO [log-%d] request %lld handled",
                              us / 3'600'000'000LL, us / 60'000'000LL % 60, us / 1'000'000 % 60, us % 1'000'000, k, i);
        appendPadded(block, line, n, o.lineLength, f);
    }
    std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
    return path;
}

// The merged view of three logs, from their listed lists to the complete view (times read and
// the order built on workers, taken whole by the window's thread), against listing the three
// one by one.
void benchMergedView(const Options& o)
{
    std::vector<std::string> logs;
    for (int k = 0; k < 3; ++k)
        logs.push_back(makeMergeLog(o, k));
    std::vector<std::unique_ptr<textlist::LogView>> lists;
    double listing = 0;
    for (const std::string& log : logs) {
        auto list = std::make_unique<textlist::LogView>();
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
        textlist::LogView view;
        view.resize(598, 429);
        std::vector<tools::MergedView::Source> sources;
        for (int k = 0; k < 3; ++k)
            sources.push_back({lists[static_cast<std::size_t>(k)].get(), [k] { return QString("log-%1").arg(k); }});
        const double cpuStart = processCpuSeconds();
        const double windowStart = threadCpuSeconds();
        const auto start = Clock::now();
        tools::MergedView merged(&view, std::move(sources));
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

} // namespace

// Writes the file into fd in 1 MiB blocks, as fast as the reader takes them, then closes fd.
// A shell command run as a child: its time, best of two, and what it printed.
double runShell(const QString& command, QByteArray& output)
{
    double best = 1e9;
    for (int i = 0; i < 2; ++i) {
        QProcess shell;
        const auto start = Clock::now();
        shell.start("sh", {"-c", command});
        shell.waitForFinished(-1);
        best = std::min(best, seconds(start));
        output = shell.readAllStandardOutput().trimmed();
    }
    return best;
}

void benchCompressed(const Options& o, const std::string& log)
{
    // The first lines of the log, up to --compressed-mb, compressed by each tool once (kept in
    // --dir for later runs).
    const std::string plain = log + ".first-" + std::to_string(o.compressedMb) + "mb";
    QByteArray out;
    struct stat st {};
    if (::stat(plain.c_str(), &st) != 0)
        runShell(QString("head -c %1 '%2' > '%3.part' && mv '%3.part' '%3'")
                     .arg(o.compressedMb * 1000 * 1000 / o.lineLength * o.lineLength).arg(QString::fromStdString(log), QString::fromStdString(plain)),
                 out);
    struct Tool {
        const char* name;
        const char* pack;
        const char* cat;
        const char* ext;
    };
    const Tool tools[] = {{"gzip", "gzip -c", "zcat", "gz"},
                          {"xz", "xz -c -T1", "xzcat", "xz"},
                          {"zstd", "zstd -q -c", "zstdcat", "zst"},
                          {"bzip2", "bzip2 -c", "bzcat", "bz2"}};
    for (const Tool& tool : tools) {
        const QString packed = QString::fromStdString(plain) + "." + tool.ext;
        if (::stat(packed.toLocal8Bit().constData(), &st) != 0)
            runShell(QString("%1 '%2' > '%3.part' && mv '%3.part' '%3'").arg(tool.pack, QString::fromStdString(plain), packed),
                     out);
        const double baseline = runShell(QString("%1 '%2' | wc -l").arg(tool.cat, packed), out);
        const long long lfs = out.toLongLong();

        double open = 1e9;
        for (int round = 0; round < 2; ++round) {
            textlist::LogView list;
            list.resize(598, 429);
            tools::LineHighlighter rules;
            rules.setRules(tools::defaultHighlightRules());
            list.setLineColours(&rules);
            follow::ReadState state;
            QImage image(598, 429, QImage::Format_RGB32);
            const auto start = Clock::now();
            follow::printFileStrings(packed.toStdString(), state, list, platform::Encoding::Ansi);
            list.viewport()->render(&image);
            open = std::min(open, seconds(start));
            // wc -l counts LFs: an open last line is one more line.
            if (list.lineCount() != lfs + (list.lines().index().lastLineOpen() ? 1 : 0))
                std::printf("!! listed %lld lines of %s, %s gives %lld\n", static_cast<long long>(list.lineCount()),
                            tool.ext, tool.cat, lfs);
            if (round == 0)
                continue;
            const std::string cat = std::string("compressed ") + tool.name + ": ";
            row((cat + tool.cat + " | wc -l (baseline)").c_str(), "s", baseline, "", 0);
            row((cat + "listing to painted").c_str(), "s", open, "baseline", baseline);
            const auto* unpacked = dynamic_cast<const unpack::UnpackedFile*>(list.lines().file().get());
            const double gb = static_cast<double>(list.lines().end()) / 1e9;
            if (unpacked)
                row((cat + "restart points, MB per GB").c_str(), "MB", unpacked->restartBytes() / 1e6 / gb, "", 0);
            std::mt19937_64 random(1);
            std::vector<double> paints;
            for (int j = 0; j < std::min(o.jumps, 100); ++j) {
                list.scrollToLine(static_cast<std::int64_t>(random() % static_cast<unsigned long long>(list.lineCount())));
                const auto t = Clock::now();
                list.viewport()->render(&image);
                paints.push_back(seconds(t) * 1000);
            }
            std::sort(paints.begin(), paints.end());
            row((cat + "random jump, median paint").c_str(), "ms", paints[paints.size() / 2], "", 0);
            row((cat + "random jump, maximum paint").c_str(), "ms", paints.back(), "", 0);
        }
    }
}

std::thread pipeWriter(const std::string& log, int fd, double& secondsTaken)
{
    return std::thread([log, fd, &secondsTaken] {
        const auto start = Clock::now();
        const int in = ::open(log.c_str(), O_RDONLY);
        std::vector<char> buffer(1 << 20);
        ssize_t n;
        while ((n = ::read(in, buffer.data(), buffer.size())) > 0)
            for (ssize_t done = 0; done < n;) {
                const ssize_t put = ::write(fd, buffer.data() + done, static_cast<std::size_t>(n - done));
                if (put <= 0)
                    return;
                done += put;
            }
        ::close(in);
        ::close(fd);
        secondsTaken = seconds(start);
    });
}

void benchInput(const Options& o, const std::string& log)
{
    struct stat st {};
    ::stat(log.c_str(), &st);
    const double mb = st.st_size / 1e6;
    long long lfs = 0;
    readAndCount(log, lfs); // the log in the page cache for every writer below

    // Baseline: the fastest reader, which drops what it reads.
    int ends[2];
    ::pipe(ends);
    double dropped = 0;
    std::thread writer = pipeWriter(log, ends[1], dropped);
    std::vector<char> buffer(1 << 20);
    while (::read(ends[0], buffer.data(), buffer.size()) > 0) {
    }
    writer.join();
    ::close(ends[0]);
    const double baseline = mb / dropped;
    row("input: pipe to a reader that drops it", "MB/s", baseline, "", 0);

    // The window's thread does nothing (a long handler) while the writer writes.
    ::pipe(ends);
    double blocked = 0;
    {
        platform::InputSpool spool(ends[0], {o.dir});
        writer = pipeWriter(log, ends[1], blocked);
        writer.join();
        while (!spool.ended())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (spool.size() != st.st_size)
            std::printf("!! spooled %lld bytes of %lld\n", static_cast<long long>(spool.size()),
                        static_cast<long long>(st.st_size));
    }
    row("input: into the spool, window thread blocked", "MB/s", mb / blocked, "dropped", baseline);

    // The window follows it from the start at 10 / 10 ms while it arrives.
    ::pipe(ends);
    double followed = 0;
    auto window = watchingWindow(o, log);
    window->openInput(std::make_unique<platform::InputSpool>(ends[0], std::vector<std::string>{o.dir}));
    writer = pipeWriter(log, ends[1], followed);
    const auto start = Clock::now();
    // The notice comes once the input has ended and all of it is listed.
    while (window->MFileList->notice().isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double listed = seconds(start);
    writer.join();
    row("input: into the spool, window following", "MB/s", mb / followed, "dropped", baseline);
    row("input: all of it listed after", "s", listed, "writer's time", followed);
    if (window->MFileList->lineCount() != lfs)
        std::printf("!! listed %lld lines of %lld\n", static_cast<long long>(window->MFileList->lineCount()), lfs);
}

// o.lines lines of o.lineLength bytes, 10 ms apart from 2026-12-16T09:00:00Z, every tenth a
// stack-trace line without a time.
std::string makeGoToTimeLog(const Options& o)
{
    const std::string path = o.dir + "/bench-gototime-" + std::to_string(o.lines) + "x" + std::to_string(o.lineLength) + ".log";
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && st.st_size == o.lines * o.lineLength)
        return path;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::vector<char> line(static_cast<std::size_t>(o.lineLength) + 128);
    std::string block;
    for (long long i = 0; i < o.lines; ++i) {
        const long long millis = i * 10;
        const std::time_t second = 1797411600 + millis / 1000;
        std::tm t {};
        gmtime_r(&second, &t);
        int n = i % 10 == 9 ? std::snprintf(line.data(), line.size(), "\tat com.example.Worker.handle(Worker.java:%lld)", i % 1000)
                            : std::snprintf(line.data(), line.size(), "%04d-%02d-%02dT%02d:%02d:%02d.%03lldZ INFO request %lld",
                                            t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, millis % 1000, i);
        appendPadded(block, line.data(), n, o.lineLength, f);
    }
    std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
    return path;
}

void benchGoToTime(const Options& o)
{
    const std::string path = makeGoToTimeLog(o);
    long long lfs = 0;
    readAndCount(path, lfs); // warm the page cache
    double baseline = 1e9;
    for (int i = 0; i < 3; ++i)
        baseline = std::min(baseline, readAndCount(path, lfs));
    textlist::LogView list;
    follow::ReadState state;
    listWhole(path, state, list, platform::Encoding::Ansi);
    const merge::TimeContext context {1797411600, 0};
    const std::int64_t first = 1797411600LL * 1'000'000;
    const std::int64_t span = (o.lines - 1) * 10'000;
    std::mt19937_64 random(5);
    constexpr int kGoes = 200;
    std::vector<std::int64_t> targets;
    for (int i = 0; i < kGoes; ++i)
        targets.push_back(first + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(span + 1)));

    // The dialog's work on the window's thread: its hint when it opens, then per go a snapshot,
    // the times read through it and the binary search with its checks.
    auto start = Clock::now();
    merge::ListedTimes hintTimes(list.lines().snapshot(), context);
    const auto firstLine = merge::firstTimedLine(hintTimes, 1000);
    const auto lastLine = merge::lastTimedLine(hintTimes, 1000);
    const double hint = seconds(start);
    long long wrong = 0;
    long long outOfOrder = 0;
    start = Clock::now();
    for (const std::int64_t target : targets) {
        merge::ListedTimes times(list.lines().snapshot(), context);
        const merge::Lookup found = merge::searchAtOrAfter(times, target);
        outOfOrder += found.outOfOrder;
        // Line i is at first + 10 ms * i; every tenth line has no time.
        long long expected = (target - first + 9'999) / 10'000;
        if (expected % 10 == 9)
            ++expected;
        if (!found.line || *found.line != expected)
            ++wrong;
    }
    const double go = seconds(start) / kGoes;
    start = Clock::now();
    std::size_t chars = 0;
    for (const std::int64_t target : targets)
        chars += static_cast<std::size_t>(list.lineText((target - first) / 10'000).size());
    const double lineRead = seconds(start) / kGoes;
    row("gototime: list reads one random line", "ms", lineRead * 1e3, "", 0);
    row("gototime: binary search, per go", "ms", go * 1e3, "line read", lineRead * 1e3);
    row("gototime: the dialog's hint (first, last time)", "ms", hint * 1e3, "", 0);

    // The scan the dialog runs on a worker when times do not run in order: the whole log, as for a
    // time after its last line.
    const double mb = static_cast<double>(o.lines * o.lineLength) / 1e6;
    double scan = 1e9;
    for (int round = 0; round < 3; ++round) {
        start = Clock::now();
        merge::ListedTimes times(list.lines().snapshot(), context);
        const std::atomic<bool> cancel {false};
        const merge::Scan result = merge::scanAtOrAfter(times, first + span + 1, cancel);
        scan = std::min(scan, seconds(start));
        if (result.line)
            ++wrong;
    }
    row("gototime: read + memchr", "MB/s", mb / baseline, "", 0);
    row("gototime: scan from the start", "MB/s", mb / scan, "read+memchr", mb / baseline);
    if (wrong || outOfOrder || !firstLine || !lastLine || chars == 0)
        std::printf("!! %lld wrong lines, %lld said out of order\n", wrong, outOfOrder);
}

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--dir") o.dir = value;
        else if (key == "--lines") o.lines = std::atoll(value);
        else if (key == "--line-length") o.lineLength = std::max(8, std::atoi(value));
        else if (key == "--jumps") o.jumps = std::max(1, std::atoi(value));
        else if (key == "--follow-seconds") o.followSeconds = std::atof(value);
        else if (key == "--follow-rate") o.followRate = std::atof(value);
        else if (key == "--idle-seconds") o.idleSeconds = std::atof(value);
        else if (key == "--latency-seconds") o.latencySeconds = std::atof(value);
        else if (key == "--scenarios") o.scenarios = value;
        else if (key == "--compressed-mb") o.compressedMb = std::max(1LL, std::atoll(value));
        else if (key == "--instant-gb") o.instantGb = std::max(0.01, std::atof(value));
        else if (key == "--instant-runs") o.instantRuns = value;
        else if (key == "--colours") o.colours = std::string(value) == "on";
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QTemporaryDir temp;
    if (o.dir.empty())
        o.dir = temp.path().toStdString();

    std::string log;
    if (o.scenarios == "instant") {
        benchInstant(o);
        return 0;
    }
    if (o.scenarios != "merge" && o.scenarios != "mergedview" && o.scenarios != "gototime" && o.scenarios != "timeline") {
        log = makeLog(o);
        struct stat st {};
        ::stat(log.c_str(), &st);
        std::printf("log: %lld lines of %d bytes (CR LF)%s, %.1f MB\n", o.lines, o.lineLength,
                    o.colours ? ", every line coloured" : "", st.st_size / 1e6);
    }
    if (o.wants("open")) {
        // First the window as a user starts it on the log, so that its peak is its own.
        const double wcL = std::min(timeWcL(log), timeWcL(log));
        instantRun(o, log, "open, first start", wcL);
        benchOpenAndScroll(o, log);
    }
    if (o.wants("check"))
    {
        benchCheck(log);
        benchCheckTick(o, log);
    }
    if (o.wants("follow"))
        benchFollow(o);
    if (o.wants("idle"))
        benchIdle(o, log);
    if (o.wants("cold"))
        benchCold(log);
    if (o.wants("latency"))
        for (const int interval : {10, 300})
            for (const double rate : {10.0, 100'000.0})
                benchLatency(o, interval, interval, rate);
    if (o.wants("search"))
        benchSearch(o, log);
    if (o.wants("filter")) {
        benchFilter(o, log);
        benchFollowFiltered(o);
    }
    if (o.wants("save"))
        benchSave(o, log);
    if (o.wants("times"))
        benchTimes(o);
    if (o.wants("input"))
        benchInput(o, log);

    if (o.wants("compressed"))
        benchCompressed(o, log);
    if (o.wants("merge"))
        benchMerge(o);
    if (o.wants("mergedview")) {
        benchMergedView(o);
        benchFollowMerged(o);
    }
    if (o.wants("gototime"))
        benchGoToTime(o);
    if (o.wants("timeline"))
        benchTimeline(o);
    return 0;
}
