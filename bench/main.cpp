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
//   stalls  the longest event-loop stall (the 1 ms timer) while the window, offscreen: lists the
//           whole log gzipped from its start; takes an append of 2/11 of the log (200 MB of the
//           default 1.1 GB) in one display step; copies it all (Ctrl+A, Ctrl+C; what reached the
//           clipboard and what the window said); relists one of three merged logs of --lines
//           lines each; goes to time in a log of --lines lines of which one in 10 000 has a time
//   timestalls (also in stalls) only the last: go to time and a drag across the timeline in
//           the log where one line in 10 000 has a time
// Options: --dir D --lines N --line-length L --jumps J --follow-seconds S --follow-rate R
//          --idle-seconds S --latency-seconds S --colours on (every line of the log coloured
//          with terminal escapes: dim time, coloured level, 256 and true colour, bold)
//          --compressed-mb M --instant-gb G --instant-runs cold,warm,find
//          --strip-after-index on (the first start's runs also with the strip counting only
//          after the index, as before its count followed the index)
//          --scenarios open,check,follow,idle,latency,cold,search,filter,save,times,input,merge,mergedview,gototime,timeline,compressed,stalls
//          (copystall: only the stalls of a copy)
#include "scenarios.h"

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

using namespace bench;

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
        else if (key == "--strip-after-index") o.stripAfterIndex = std::string(value) == "on";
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
    if (o.scenarios != "merge" && o.scenarios != "mergedview" && o.scenarios != "gototime" && o.scenarios != "timeline" &&
        o.scenarios != "timestalls") {
        log = makeLog(o);
        struct stat st {};
        ::stat(log.c_str(), &st);
        std::printf("log: %lld lines of %d bytes (CR LF)%s, %.1f MB\n", o.lines, o.lineLength,
                    o.colours ? ", every line coloured" : "", st.st_size / 1e6);
    }
    if (o.wants("open")) {
        // First the window as a user starts it on the log, so that its peak is its own.
        benchFirstStart(o, log);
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
    if (o.wants("stalls"))
        benchStalls(o, log);
    else if (o.wants("timestalls"))
        benchTimeStalls(o);
    if (o.wants("copystall"))
        benchCopyStall(o, log);
    return 0;
}
