// The first listing and scrolling: a log opened as start-up opens it (warm and cold), random
// jumps painted, the overview strip, wrapped lines, and a log of any size shown at once.
#include "follow/ListingRows.h"
#include "scenarios.h"

#include "core/FmSkarvel.h"
#include "follow/DisplayStep.h"
#include "overview/OverviewStrip.h"
#include "settings/ConfigFile.h"
#include "textlist/LogView.h"
#include "tools/FindBar.h"
#include "highlight/HighlightRules.h"
#include "tools/LogFind.h"

#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <algorithm>
#include <atomic>
#include <sys/stat.h>
#include <unistd.h>

namespace bench {

namespace {

// The default rules alone counted on one thread over the listed log as the strip counts them,
// by the thread's CPU time (the machine may be shared), beside read + memchr's; best of three.
void benchOneCoreCount(const std::string& log, const follow::Listing& listing)
{
    overview::CountRequest r;
    for (const highlight::HighlightRule& rule : highlight::defaultHighlightRules())
        r.patterns.push_back(rule.pattern);
    r.snapshot = listing.lines().snapshot();
    r.lines = listing.lineCount();
    r.range = {listing.lines().first(), 0, listing.lines().end()};
    r.threads = 1;
    double read = 1e9;
    double count = 1e9;
    for (int k = 0; k < 3; ++k) {
        long long lfs = 0;
        double t = threadCpuSeconds();
        readAndCount(log, lfs);
        read = std::min(read, threadCpuSeconds() - t);
        const std::atomic<bool> cancel{false};
        t = threadCpuSeconds();
        overview::countRules(r, cancel);
        count = std::min(count, threadCpuSeconds() - t);
    }
    row("overview: read + memchr, thread CPU (baseline)", "s", read, "", 0);
    row("overview: default rules counted on one thread, CPU", "s", count, "read+memchr", read);
}

} // namespace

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
        follow::Listing listListing;
    follow::ListingRows listRows(&listListing);
    textlist::LogView list(&listRows);
        list.resize(598, 429);
        // Painted as the window paints it: with the default highlight rules.
        highlight::LineHighlighter rules;
        rules.setRules(highlight::defaultHighlightRules());
        list.setLineColours(&rules);
        follow::ReadState state;
        QImage image(598, 429, QImage::Format_RGB32);
        const auto start = Clock::now();
        follow::printFileStrings(log, state, listListing, platform::Encoding::Ansi);
        list.viewport()->render(&image);
        endShown = std::min(endShown, seconds(start));
        waitIndexed(listListing);
        list.viewport()->render(&image);
        open = std::min(open, seconds(start));
        if (round == 0) // later rounds reuse the heap the first one freed
            addedKiB = residentKiB() - before;
        indexBytes = listListing.lines().index().memoryBytes() + listListing.lines().digestBytes();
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
            overview::OverviewStrip strip(&list, &listListing, nullptr, nullptr);
            std::vector<highlight::HighlightRule> stripRules = highlight::defaultHighlightRules();
            stripRules.push_back({search::Pattern{"[worker-3]", true, false}, QColor(), QColor(0x80, 0xC0, 0xFF)});
            const auto scanStart = Clock::now();
            strip.setRules(stripRules);
            while (strip.isScanning())
                waitFor(0.002);
            row("overview: rules' lines found", "s", seconds(scanStart), "baseline", baseline);
            benchOneCoreCount(log, listListing);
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
    follow::Listing listListing;
    follow::ListingRows listRows(&listListing);
    textlist::LogView list(&listRows);
    list.resize(598, 429);
    follow::ReadState state;
    QImage image(598, 429, QImage::Format_RGB32);
    start = Clock::now();
    follow::printFileStrings(log, state, listListing, platform::Encoding::Ansi);
    list.viewport()->render(&image);
    const double endShown = seconds(start);
    waitIndexed(listListing);
    list.viewport()->render(&image);
    const double open = seconds(start);
    row("cold: wc -l (baseline)", "s", baseline, "", 0);
    row("cold: the end painted", "s", endShown, "", 0);
    row("cold: whole log indexed and painted", "s", open, "wc -l", baseline);
}

// The window opening a big log, as a user starts it: to the last screen painted, to the
// whole log indexed, and the longest the event loop was held up meanwhile.
// findPattern: typed into the find bar as soon as the end is painted (none: no search); the
// search along the index is then timed to its complete count.
namespace {

void instantRun(const Options& o, const std::string& log, const char* how, double wcL,
                const QString& findPattern = {})
{
    settings::Settings s;
    s.TargetLog = log;
    const std::string conf = o.dir + "/bench-Skarvel.conf";
    settings::SaveConfig(conf, s, showConfigReport);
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
    StallMeter stalls;
    stalls.start();
    window.show();
    while (endPainted < 0 && seconds(start) < 60)
        waitFor(0.001);
    stalls.restart();
    tools::LogFind& find = *window.Find1;
    if (!findPattern.isEmpty()) {
        find.setDebounce(0);
        find.open();
        find.setOptions(true, false);
        find.bar()->field()->setText(findPattern);
    }
    waitIndexed(window.currentLog().listing);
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
    stalls.stop();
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
    row(name, "ms", stalls.longestSeconds() * 1000, "", 0);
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

} // namespace

// The same run with the strip's count started only once the index is complete, when asked.
void afterIndexToo(const Options& o, const std::string& log, const char* how, double wcL)
{
    if (!o.stripAfterIndex)
        return;
    overview::OverviewStrip::setCountAlongIndex(false);
    instantRun(o, log, how, wcL);
    overview::OverviewStrip::setCountAlongIndex(true);
}

void benchFirstStart(const Options& o, const std::string& log)
{
    const double wcL = std::min(timeWcL(log), timeWcL(log));
    instantRun(o, log, "open, first start", wcL);
    afterIndexToo(o, log, "open, first start, strip after the index", wcL);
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
        afterIndexToo(o, log, "warm, strip after the index", wcL);
    }
    if (o.instantRuns.find("find") != std::string::npos) {
        const double wcL = std::min(timeWcL(log), timeWcL(log));
        instantRun(o, log, "warm, find typed at once", wcL, "request 77");
    }
}

} // namespace bench
