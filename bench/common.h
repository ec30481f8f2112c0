#pragma once
// What every scenario of the benchmark shares: its options, the generated logs, the baselines
// run as children or in process, the clocks, the event-loop stall meter and the printed rows.
#include "platform/Encoding.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

class QImage;
class TFmSkarvel;
namespace follow {
class Listing;
struct ReadState;
}
namespace textlist {
class LogView;
}

namespace bench {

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
    std::string scenarios = "open,check,follow,idle,latency,cold,search,filter,save,times,input,merge,mergedview,gototime,timeline,compressed,stalls";
    long long compressedMb = 256;
    double instantGb = 10;
    std::string instantRuns = "cold,warm";
    bool colours = false;
    // The first start's runs once more with the strip's count started only once the index is
    // complete, as before it followed the index: before and after in one session.
    bool stripAfterIndex = false;
    bool wants(const char* scenario) const { return ("," + scenarios + ",").find("," + std::string(scenario) + ",") != std::string::npos; }
};

// Clocks: wall seconds since from; CPU time of the calling thread, of the whole process exact,
// of the process as getrusage charges it, and as the scheduler ran its threads.
double seconds(Clock::time_point from);
double threadCpuSeconds();
double processCpuSeconds();
double cpuSeconds();
double cpuRunSeconds();
long long nowNs();
long residentKiB();
long peakResidentKiB();

// The log most scenarios run on: o.lines CR LF lines of o.lineLength bytes, kept in o.dir.
std::string makeLog(const Options& o);
// Log k (0 to 2) of the three a merged view is measured on: o.lines timed lines, kept in o.dir.
std::string makeMergeLog(const Options& o, int k);
// For the other generated logs: the file to write, or null when one of that name is kept;
// one padded line added to block, written to f every 8 MiB.
FILE* newLog(const std::string& path);
void appendPadded(std::string& block, const char* text, int n, long long lineLength, FILE* f);

// Baselines: read in 1 MiB blocks counting LFs with memchr; wc -l and grep -c run as children;
// a shell command run as a child (best of two, what it printed).
double readAndCount(const std::string& path, long long& lfs);
double timeWcL(const std::string& log);
double grepCount(const std::string& log, const QStringList& options, const QString& pattern, const QString& locale,
                 long long& count);
QString utf8Locale();
double runShell(const QString& command, QByteArray& output);
// Empties the page cache (root only): false when it could not.
bool dropPageCache();

// One printed figure, with its ratio to a baseline when there is one.
void row(const char* name, const char* unit, double value, const char* baselineName, double baseline);

// The event loop: run for a while; until a list has taken in its whole index; a log listed
// whole as the window lists it.
void waitFor(double secs);
// As on a first start: no preferences file beside the settings, so the window has the default
// highlight rules, the overview strip counting their lines and no timeline, as a new user has.
void firstStartDefaults(const Options& o);
// Runs events until every background pass of the window is done: the list's index, the
// overview strip's count of the rules' lines, the timeline's count when it shows.
void waitBackground(TFmSkarvel& window);
// A settings file the bench cannot make is told as the window tells it.
void showConfigReport(const QString& text, const QString& caption);
void waitIndexed(follow::Listing& list);
void listWhole(const std::string& log, follow::ReadState& state, follow::Listing& list, platform::Encoding encoding);

// The longest the event loop was held up while it ran: a 1 ms timer notes the time between its
// ticks. onTick runs after each tick is noted (a scenario may end its loop there).
class StallMeter {
public:
    // Counts from now; the ticks start with start().
    explicit StallMeter(std::function<void()> onTick = {});
    void start() { ticker_.start(); }
    void stop() { ticker_.stop(); }
    // Forgets the longest stall and counts from now, running or not.
    void restart();
    double longestSeconds() const { return longest_; }

private:
    QTimer ticker_;
    Clock::time_point last_;
    double longest_ = 0;
    std::function<void()> onTick_;
};

// Paints the list after each of jumps random scrolls: each paint's wall time and the process's
// CPU time for it (which a busy machine does not inflate), both sorted, in ms.
struct Paints {
    std::vector<double> wall;
    std::vector<double> cpu;
    double median() const { return wall[wall.size() / 2]; }
    double medianCpu() const { return cpu[cpu.size() / 2]; }
};
Paints paintRandomJumps(textlist::LogView& list, QImage& image, int jumps, std::mt19937_64& random);

// The log writer (tests/helpers) run with these arguments while the event loop goes on, and what
// it printed; the fast writer's arguments; a window over log watching it at checkMs / updateMs.
QByteArray runWriter(const QStringList& arguments);
QStringList fastWriter(const Options& o, const std::string& log);
std::unique_ptr<TFmSkarvel> watchingWindow(const Options& o, const std::string& log, int checkMs = 10,
                                           int updateMs = 10);

} // namespace bench
