// The times of lines: each form recognised over a log in memory, go to time in a listed log,
// and the timeline's count by time and highlight rule.
#include "follow/ListingRows.h"
#include "scenarios.h"

#include "follow/DisplayStep.h"
#include "lines/FileLines.h"
#include "lines/ListedBytes.h"
#include "merge/ListedTimes.h"
#include "merge/TimeLookup.h"
#include "merge/TimeRecogniser.h"
#include "platform/FileAccess.h"
#include "textlist/LogView.h"
#include "timeline/TimelineScan.h"
#include "highlight/HighlightRules.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace bench {

namespace {

// A log of one time form, its lines about --line-length bytes, each 10 ms after the one
// before; at most 2 million lines (about 220 MB), made once and kept in --dir.
struct TimeLog {
    // Goes into the file name and the row labels, and benchTimes compares it with
    // "iso-with-traces" to choose the expected count, so a renamed form needs that check changed
    // too.
    const char* name;
    // Writes line i's text (without its line end) into out, gives its length.
    int (*write)(char* out, std::size_t size, long long i, const std::tm& t, int millis);
    // Added after the padding, so it never counts towards the length that write returns.
    const char* lineEnd;
};

// The table is built on the first call and lives until the program ends, so callers may hold
// references into it. The writers capture nothing, which is what lets them convert to plain
// function pointers.
const std::vector<TimeLog>& timeLogs()
{
    static const std::vector<TimeLog> logs = {
        {"iso-space-comma", [](char* out, std::size_t size, long long i, const std::tm& t, int ms) {
             return std::snprintf(out, size, "%04d-%02d-%02d %02d:%02d:%02d,%03d INFO [worker-%lld] request %lld handled",
                                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, ms, i % 16, i);
         }, "\r\n"},
        {"iso-t-zulu", [](char* out, std::size_t size, long long i, const std::tm& t, int ms) {
             // The literal 123 after the milliseconds makes a six-digit fraction: 10 ms is written
             // as .010123. Being the same on each line, it leaves the order of the times as it
             // was.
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
             // This form has no fraction of a second, so 100 lines in a row carry the same time.
             // The order check in benchTimes therefore has to accept equal times.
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
             // Works out its time from i alone and ignores t and the milliseconds, so the start
             // here must stay the same moment as the start second in makeTimeLog.
             return std::snprintf(out, size, "%lld job %lld done", 1797411600000LL + i * 10, i);
         }, "\n"},
    };
    return logs;
}

// Returns the kept file's bytes if it has any, otherwise builds the text and tries to keep it. The
// file name carries the form, line count and line length but not the writer's wording, so after
// changing a writer the kept files must be deleted by hand.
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
        // An empty file counts as not made yet, and the text is built again.
        if (!text.empty())
            return text;
    }
    // The extra 256 bytes leave room for the form's own text when the asked line length is shorter
    // than that text.
    std::vector<char> line(static_cast<std::size_t>(o.lineLength) + 256);
    for (long long i = 0; i < lines; ++i) {
        const long long millis = i * 10;
        const std::time_t second = 1797411600 + millis / 1000;
        std::tm t {};
        // UTC, not local time, to agree with the Z and +0000 that some of the forms write.
        gmtime_r(&second, &t);
        int n = form.write(line.data(), line.size(), i, t, static_cast<int>(millis % 1000));
        // snprintf returns the length it wanted, not what it stored. Cutting it to the buffer size
        // less the closing zero keeps the append below within the buffer.
        n = std::min(n, static_cast<int>(line.size()) - 1);
        text.append(line.data(), static_cast<std::size_t>(n));
        // Two bytes are held back for the line end whatever the form: with a length of 110 the
        // text is filled to 108, giving 110 bytes with CRLF and 109 with LF. Longer text is left
        // whole, and the test also keeps the subtraction from going negative before the cast.
        if (n < o.lineLength - 2)
            text.append(static_cast<std::size_t>(o.lineLength - 2 - n), 'x');
        text += form.lineEnd;
    }
    // Failing to open the file only means that nothing is kept; the text is still returned and
    // measured.
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    return text;
}

// The time of every line of a log of each form, the form detected from its first lines, vs
// finding its line ends with memchr; both over the same bytes in memory, best of three, timed by
// the thread's CPU time (the machine's other loads do not count).
} // namespace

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
            // The step past each LF leaves p at end after the last one, where memchr over zero
            // bytes gives null and ends the loop.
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
            // A new recogniser each round puts its construction and the detection inside the
            // measured time, and no round gains from what an earlier one learned.
            merge::TimeRecogniser recogniser(merge::TimeContext {1797422400, std::nullopt});
            // Detection sees at most the first 64 KiB, which may end in the middle of a line.
            recogniser.detect(std::string_view(begin, std::min<std::size_t>(text.size(), 1 << 16)));
            detected = recogniser.form();
            timed = lines = 0;
            // The lowest value there is, so the first time found always passes the order check.
            std::int64_t last = INT64_MIN;
            for (const char* p = begin; p < end;) {
                const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
                // Without a final LF the rest of the text is the last line. In the CRLF log the CR
                // stays at the end of the text handed to timeOf.
                const char* lineEnd = lf ? lf : end;
                if (const auto t = recogniser.timeOf(std::string_view(p, lineEnd - p))) {
                    ++timed;
                    // Once false it stays false through the later rounds, while last starts afresh
                    // with each round.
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
        // The line count can be held against the LF count because every generated line, the last
        // included, ends in LF.
        if (timed != expected || lines != lfs || !ordered)
            std::printf("!! %lld of %lld lines with a time (%lld expected)%s\n", timed, lines, expected,
                        ordered ? "" : ", NOT in order");
    }
}

namespace {

// A log of o.lines lines of about o.lineLength bytes whose times run over one day, one line in
// 50 a WARN, one in 400 an ERROR, one in 10 a DEBUG.
std::string makeTimedLog(const Options& o)
{
    const std::string path = o.dir + "/bench-timed-" + std::to_string(o.lines) + "x" + std::to_string(o.lineLength) + ".log";
    FILE* f = newLog(path);
    // Without a handle nothing is written here, and the caller gets the path as it is.
    if (!f)
        return path;
    std::string block;
    char line[512];
    for (long long i = 0; i < o.lines; ++i) {
        const long long ms = i * 86'400'000LL / std::max(1LL, o.lines);
        // The rarest level has to be tested first, since multiples of 400 are also multiples of 50
        // and 10. Every 400 lines hold 1 ERROR, 7 WARN, 32 DEBUG and 360 INFO.
        const char* level = i % 400 == 0 ? "ERROR" : i % 50 == 0 ? "WARN" : i % 10 == 0 ? "DEBUG" : "INFO";
        int n = std::snprintf(line, sizeof line, "2026-12-15 %02lld:%02lld:%02lld.%03lld %s [worker-%lld] request %lld handled",
                              ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000, level, i % 16, i);
        appendPadded(block, line, n, o.lineLength, f);
    }
    // Writes what is still in the block after the last line; without it the log would lack its
    // end.
    std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
    return path;
}

} // namespace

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
    const std::vector<highlight::HighlightRule> defaults = highlight::defaultHighlightRules();
    // The same list is counted with and without the patterns, so the gap between the two rates is
    // what matching them costs.
    for (const bool withRules : {true, false}) {
        timeline::TimelineRules rules;
        if (withRules)
            for (const auto& r : defaults)
                rules.highlights.push_back(r.pattern);
        // One more than the number of patterns, so the run without rules still has one class.
        const int classes = static_cast<int>(rules.highlights.size()) + 1;
        double best = 1e9;
        std::size_t kept = 0;
        std::int64_t counted = 0;
        for (int i = 0; i < 2; ++i) {
            const std::atomic<bool> cancel{false};
            const auto start = Clock::now();
            // Each round starts from a new state, so the second counts the log again instead of
            // building on the first. Taking the snapshot and making the state are part of the
            // measured time.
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
        // Worked out from the block size constants, not measured.
        row("  memory read through (blocks)", "KB", (timeline::kCountBlock + 2 * lines::ListedBytes::kBlockSize) / 1024.0, "", 0);
    }
}

namespace {

// o.lines lines of o.lineLength bytes, 10 ms apart from 2026-12-16T09:00:00Z, every tenth a
// stack-trace line without a time.
std::string makeGoToTimeLog(const Options& o)
{
    const std::string path = o.dir + "/bench-gototime-" + std::to_string(o.lines) + "x" + std::to_string(o.lineLength) + ".log";
    struct stat st {};
    // Only a file of exactly the expected size is used again, so one left half written by a
    // stopped run is made anew.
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

} // namespace

void benchGoToTime(const Options& o)
{
    const std::string path = makeGoToTimeLog(o);
    long long lfs = 0;
    readAndCount(path, lfs); // warm the page cache
    double baseline = 1e9;
    for (int i = 0; i < 3; ++i)
        baseline = std::min(baseline, readAndCount(path, lfs));
    // Each of these three is handed a pointer to the one before. They are destroyed in reverse
    // order, so keep them declared in this order.
    follow::Listing listListing;
    follow::ListingRows listRows(&listListing);
    textlist::LogView list(&listRows);
    follow::ReadState state;
    listWhole(path, state, listListing, platform::Encoding::Ansi);
    const merge::TimeContext context {1797411600, 0};
    // Times are compared in microseconds since the epoch, so the 10 ms between lines is 10,000
    // here and below.
    const std::int64_t first = 1797411600LL * 1'000'000;
    // The distance from the first line to the last: 1000 lines span 9,990,000 microseconds.
    const std::int64_t span = (o.lines - 1) * 10'000;
    // The fixed seed gives the same targets on each run, which keeps results comparable.
    std::mt19937_64 random(5);
    constexpr int kGoes = 200;
    std::vector<std::int64_t> targets;
    for (int i = 0; i < kGoes; ++i)
        targets.push_back(first + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(span + 1)));

    // The dialog's work on the window's thread: its hint when it opens, then per go a snapshot,
    // the times read through it and the binary search with its checks.
    auto start = Clock::now();
    merge::ListedTimes hintTimes(listListing.lines().snapshot(), context);
    const auto firstLine = merge::firstTimedLine(hintTimes, 1000);
    const auto lastLine = merge::lastTimedLine(hintTimes, 1000);
    const double hint = seconds(start);
    long long wrong = 0;
    long long outOfOrder = 0;
    start = Clock::now();
    for (const std::int64_t target : targets) {
        // Made anew for each target, so no search profits from times read for an earlier one, and
        // the cost of the snapshot is counted.
        merge::ListedTimes times(listListing.lines().snapshot(), context);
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
    // Rounds down, so the index stays between 0 and the last line. Adding up the sizes puts the
    // text to use, and a total of 0 sets off the warning at the end.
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
        merge::ListedTimes times(listListing.lines().snapshot(), context);
        const std::atomic<bool> cancel {false};
        // One microsecond past the last line's slot no line can match, so the scan has to go
        // through to the end, and any line it returns is counted as wrong.
        const merge::Scan result = merge::scanAtOrAfter(times, first + span + 1, cancel);
        scan = std::min(scan, seconds(start));
        if (result.line)
            ++wrong;
    }
    row("gototime: read + memchr", "MB/s", mb / baseline, "", 0);
    row("gototime: scan from the start", "MB/s", mb / scan, "read+memchr", mb / baseline);
    // Also prints when the hint found no first or last time or no text was read, so both counts in
    // the message can be 0.
    if (wrong || outOfOrder || !firstLine || !lastLine || chars == 0)
        std::printf("!! %lld wrong lines, %lld said out of order\n", wrong, outOfOrder);
}

} // namespace bench
