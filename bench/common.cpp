#include "common.h"

#include "core/FmSkarvel.h"
#include "desktop/MessageBox.h"
#include "overview/OverviewStrip.h"
#include "timeline/TimelineChart.h"
#include "timeline/TimelineModel.h"
#include "follow/DisplayStep.h"
#include "follow/Listing.h"
#include "settings/ConfigFile.h"
#include "textlist/LogView.h"

#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bench {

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

// Runs events until the list has taken in the whole log its worker indexes or lists (at once
// when none).
void waitIndexed(follow::Listing& list)
{
    while (list.isIndexing() || list.isListing()) {
        QEventLoop loop;
        QObject::connect(&list, &follow::Listing::indexingFinished, &loop, &QEventLoop::quit);
        QObject::connect(&list, &follow::Listing::appendFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Lists a log as the window does, and waits until the whole of it is listed.
void listWhole(const std::string& log, follow::ReadState& state, follow::Listing& list, platform::Encoding encoding)
{
    follow::printFileStrings(log, state, list, encoding);
    waitIndexed(list);
}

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

std::unique_ptr<TFmSkarvel> watchingWindow(const Options& o, const std::string& log, int checkMs, int updateMs)
{
    settings::Settings s;
    s.TargetLog = log;
    s.CheckingSpeed = checkMs;
    s.UpdatingSpeed = updateMs;
    const std::string conf = o.dir + "/bench-Skarvel.conf";
    settings::SaveConfig(conf, s, showConfigReport);
    firstStartDefaults(o);
    auto window = std::make_unique<TFmSkarvel>(conf);
    window->show();
    waitIndexed(window->currentLog().listing);
    window->BtnStartClick();
    return window;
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

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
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

StallMeter::StallMeter(std::function<void()> onTick)
    : last_(Clock::now())
    , onTick_(std::move(onTick))
{
    ticker_.setInterval(1);
    QObject::connect(&ticker_, &QTimer::timeout, [this] {
        longest_ = std::max(longest_, seconds(last_));
        last_ = Clock::now();
        if (onTick_)
            onTick_();
    });
}

void StallMeter::restart()
{
    last_ = Clock::now();
    longest_ = 0;
}

void firstStartDefaults(const Options& o)
{
    std::remove((o.dir + "/Skarvel.prefs").c_str());
}

void waitBackground(TFmSkarvel& window)
{
    waitIndexed(window.currentLog().listing);
    const auto busy = [&window] {
        const auto* strip = window.MFileList->findChild<overview::OverviewStrip*>();
        const timeline::TimelineModel* timeline = window.TimelineChart1->timeline();
        return (strip && strip->isScanning()) || (window.TimelineChart1->isVisible() && timeline && timeline->isCounting());
    };
    while (busy())
        waitFor(0.001);
}

void showConfigReport(const QString& text, const QString& caption)
{
    desktop::showMessageBox(nullptr, text, caption);
}

} // namespace bench
