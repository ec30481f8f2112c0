// The longest the window's event loop is held up while the real window does a job that grows
// with the log, measured by the 1 ms timer: listing a gzip log from its start, a big append taken
// in one display step, Ctrl+A Ctrl+C on the whole log, relisting one log of a merge of three,
// and go to time and the timeline's drag in a log where few lines have a time.
#include "scenarios.h"

#include "core/FmSkarvel.h"
#include "desktop/MessageBox.h"
#include "follow/Listing.h"
#include "merge/ListedTimes.h"
#include "merge/TimeLookup.h"
#include "settings/ConfigFile.h"
#include "textlist/LogView.h"
#include "timeline/TimelineChart.h"
#include "timeline/TimelineModel.h"
#include "tools/GoToTime.h"
#include "tools/LogFilter.h"
#include "mergedview/MergedView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bench {

namespace {

constexpr double kGiveUpSeconds = 900;

// Runs job at the event loop's first turn, then the loop until done() holds (asked at every tick
// of the meter): the longest stall from now to then, in ms.
double stallWhile(const std::function<void()>& job, const std::function<bool()>& done)
{
    QEventLoop loop;
    bool ran = false;
    const auto start = Clock::now();
    StallMeter stalls([&] {
        if (ran && done())
            loop.quit();
        else if (seconds(start) > kGiveUpSeconds) {
            std::printf("!! gave up after %.0f s\n", kGiveUpSeconds);
            loop.quit();
        }
    });
    QTimer::singleShot(0, [&] {
        job();
        ran = true;
    });
    stalls.start();
    loop.exec();
    stalls.stop();
    return stalls.longestSeconds() * 1000;
}

std::string windowConfig(const Options& o, const std::string& target)
{
    settings::Settings s;
    s.TargetLog = target;
    const std::string conf = o.dir + "/bench-Skarvel.conf";
    settings::SaveConfig(conf, s, showConfigReport);
    return conf;
}

double fileMb(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return static_cast<double>(st.st_size) / 1e6;
}

// A shown window over an empty log, for a job to be done in it.
std::unique_ptr<TFmSkarvel> shownWindow(const Options& o)
{
    const std::string empty = o.dir + "/bench-stall-empty.log";
    std::fclose(std::fopen(empty.c_str(), "wb"));
    auto window = std::make_unique<TFmSkarvel>(windowConfig(o, empty));
    window->resize(598, 429);
    window->show();
    waitFor(0.05);
    return window;
}

// The whole log gzipped by the tool's defaults, made once and kept in --dir; File > Open lists
// it from its first byte in a window already shown.
void stallGzipListing(const Options& o, const std::string& log)
{
    const std::string packed = log + ".gz";
    struct stat st {};
    if (::stat(packed.c_str(), &st) != 0) {
        QProcess gzip;
        gzip.start("sh", {"-c", QString("gzip -c '%1' > '%2.part' && mv '%2.part' '%2'")
                                    .arg(QString::fromStdString(log), QString::fromStdString(packed))});
        gzip.waitForFinished(-1);
    }
    auto window = shownWindow(o);
    Clock::time_point start;
    double listed = 0;
    // Listed on a worker: the time is taken when the last of it is in the list.
    const double stall = stallWhile(
        [&] {
            start = Clock::now();
            window->openLog(packed);
        },
        [&] {
            const bool done = !window->currentLog().listing.isListing();
            if (done && listed == 0)
                listed = seconds(start);
            return done;
        });
    char name[96];
    std::snprintf(name, sizeof name, "stall: gzip log (%.0f MB of text) listed", fileMb(log));
    row(name, "ms", stall, "", 0);
    row("  listed after", "s", listed, "", 0);
    if (window->MFileList->lineCount() != o.lines)
        std::printf("!! listed %lld lines of %lld\n", static_cast<long long>(window->MFileList->lineCount()), o.lines);
}

// Copies the first bytes of from to the end of to in one go, before the window's loop runs again.
void appendBytes(const std::string& from, const std::string& to, long long bytes)
{
    const int in = ::open(from.c_str(), O_RDONLY);
    const int out = ::open(to.c_str(), O_WRONLY | O_APPEND);
    std::vector<char> buffer(1 << 20);
    for (long long done = 0; done < bytes;) {
        const ssize_t n = ::read(in, buffer.data(), static_cast<std::size_t>(std::min<long long>(bytes - done, 1 << 20)));
        if (n <= 0 || ::write(out, buffer.data(), static_cast<std::size_t>(n)) != n) {
            std::printf("!! append failed\n");
            break;
        }
        done += n;
    }
    ::close(out);
    ::close(in);
}

// A watched log of a thousand lines, listed, that grows by 2/11 of the main log (200 MB of the
// default 1.1 GB) between two ticks at 10 / 10 ms, so that one display step takes it all.
void stallBigAppend(const Options& o, const std::string& log)
{
    const std::string followed = o.dir + "/bench-stall-append.log";
    std::remove(followed.c_str());
    std::fclose(std::fopen(followed.c_str(), "wb"));
    const long long first = std::min(1000LL, o.lines);
    appendBytes(log, followed, first * o.lineLength);
    auto window = watchingWindow(o, followed);
    waitFor(0.05);
    const long long lines = first + o.lines * 2 / 11;
    const long long bytes = lines * o.lineLength;
    appendBytes(log, followed, bytes - first * o.lineLength);
    const auto start = Clock::now();
    double listed = 0;
    const double stall = stallWhile([] {}, [&] {
        const bool done = window->currentLog().listed.ReadPos == bytes && !window->currentLog().listing.isListing() &&
                          !window->currentLog().listing.isIndexing();
        if (done && listed == 0)
            listed = seconds(start);
        return done;
    });
    char name[96];
    std::snprintf(name, sizeof name, "stall: %.1f MB appended, one display step", (lines - first) * o.lineLength / 1e6);
    row(name, "ms", stall, "", 0);
    row("  listed after", "s", listed, "", 0);
    if (window->MFileList->lineCount() != lines)
        std::printf("!! listed %lld lines of %lld\n", static_cast<long long>(window->MFileList->lineCount()), lines);
    window.reset();
    std::remove(followed.c_str());
}

void sendControlKey(QWidget* to, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
    QCoreApplication::sendEvent(to, &press);
    QCoreApplication::sendEvent(to, &release);
}

// Ctrl+A (or select, when given), then Ctrl+C at the loop's next turn, in the list of a window
// over the main log; what reached the clipboard, and what the window said.
void copyStall(TFmSkarvel& window, const char* name, const std::function<void()>& select)
{
    QStringList said;
    const desktop::MessageBoxHandler before =
        desktop::setMessageBoxHandler([&](const QString& text, const QString&) { said << text; });
    QApplication::clipboard()->clear();
    bool copied = false;
    const double stall = stallWhile(
        [&] {
            if (select)
                select();
            else
                sendControlKey(window.MFileList, Qt::Key_A);
            QTimer::singleShot(0, [&] {
                sendControlKey(window.MFileList, Qt::Key_C);
                copied = true;
            });
        },
        [&] { return copied && !window.MFileList->isCopying(); }); // the clipboard set once the worker is done
    desktop::setMessageBoxHandler(before);
    row(name, "ms", stall, "", 0);
    const QByteArray text = QApplication::clipboard()->text().toUtf8();
    row("  on the clipboard", "MB", static_cast<double>(text.size()) / 1e6, "", 0);
    std::printf("  said: %s\n", said.isEmpty() ? "nothing" : said.join(" / ").toStdString().c_str());
    if (text.size() > textlist::LogView::kCopyLimitBytes)
        std::printf("!! copied more than the cap\n");
}

// All of the log, and the most a copy takes: the lines of the first 64 MiB (all, if fewer).
void stallCopy(const Options& o, const std::string& log)
{
    TFmSkarvel window(windowConfig(o, log));
    window.resize(598, 429);
    window.show();
    waitIndexed(window.currentLog().listing);
    char name[96];
    std::snprintf(name, sizeof name, "stall: Ctrl+A, Ctrl+C on a %.0f MB log", fileMb(log));
    copyStall(window, name, {});
    const std::int64_t lines = std::min<std::int64_t>(window.MFileList->lineCount(),
                                                      textlist::LogView::kCopyLimitBytes / o.lineLength);
    std::snprintf(name, sizeof name, "stall: Ctrl+C of %.1f MB, the most a copy takes", lines * o.lineLength / 1e6);
    copyStall(window, name, [&] {
        window.MFileList->selectRange({0, 0}, {lines - 1, textlist::TextPoint::kLineEnd});
    });
}

// Three logs merged in the window's merged tab; then the second log's tab opens its log again
// (File > Open of the same file), to the merged view complete again.
void stallRelistInMerge(const Options& o)
{
    std::vector<std::string> logs;
    for (int k = 0; k < 3; ++k)
        logs.push_back(makeMergeLog(o, k));
    TFmSkarvel window(windowConfig(o, logs[0]));
    window.resize(598, 429);
    window.show();
    window.openInNewTab(logs[1]);
    window.openInNewTab(logs[2]);
    for (int t = 0; t < 3; ++t)
        waitIndexed(window.Tabs1->at(t).log.listing);
    window.Merge1->trigger();
    mergedview::MergedView& merged = *window.Tabs1->current().merged;
    const auto complete = [&] { return !merged.isMerging() && merged.rows().order().rowCount() == 3 * o.lines; };
    while (!complete())
        waitFor(0.01);
    follow::Listing& relisted = window.Tabs1->at(1).log.listing;
    int clears = 0;
    QObject::connect(&relisted, &follow::Listing::cleared, [&] { ++clears; });
    const auto start = Clock::now();
    const double stall = stallWhile(
        [&] {
            window.Tabs1->setCurrent(1);
            window.openLog(logs[1]);
        },
        [&] { return !relisted.isIndexing() && !relisted.isListing() && complete(); });
    char name[96];
    std::snprintf(name, sizeof name, "stall: one of three merged %.0f MB logs relisted", fileMb(logs[1]));
    row(name, "ms", stall, "", 0);
    row("  merged again after", "s", seconds(start), "", 0);
    if (clears == 0)
        std::printf("!! the log was not listed again\n");
}

// o.lines lines of o.lineLength bytes, one line in 10 000 with a time (100 s after the one
// before, from 2026-12-16T09:00:00Z), the others stack-trace lines without one.
constexpr long long kTimedEvery = 10'000;
constexpr std::time_t kFirstSecond = 1797411600;

std::string makeSparseTimeLog(const Options& o)
{
    const std::string path = o.dir + "/bench-sparsetimes-" + std::to_string(o.lines) + "x" + std::to_string(o.lineLength) + ".log";
    FILE* f = newLog(path);
    if (!f)
        return path;
    std::string block;
    char line[256];
    for (long long i = 0; i < o.lines; ++i) {
        int n = 0;
        if (i % kTimedEvery == 0) {
            const std::time_t second = kFirstSecond + i / kTimedEvery * 100;
            std::tm t {};
            gmtime_r(&second, &t);
            n = std::snprintf(line, sizeof line, "%04d-%02d-%02dT%02d:%02d:%02d.000Z ERROR request %lld failed",
                              t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, i);
        } else {
            n = std::snprintf(line, sizeof line, "\tat com.example.Worker.handle(Worker.java:%lld)", i % 1000);
        }
        appendPadded(block, line, n, o.lineLength, f);
    }
    std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
    return path;
}

// The binary searches for random times of the sparse log (searches of them each) run on the
// window's thread, as go to time (one) and the timeline's drag (two) ran them before they moved
// to a worker: each round's stall, sorted.
std::vector<double> stallsOfSearchesHere(const Options& o, follow::Listing& listing, int searches)
{
    const long long timed = (o.lines + kTimedEvery - 1) / kTimedEvery;
    std::mt19937_64 random(17);
    std::vector<double> stalls;
    long long wrong = 0;
    for (int g = 0; g < 20; ++g) {
        const long long after = static_cast<long long>(random() % static_cast<unsigned long long>((timed - 1) * 100 + 1));
        const std::int64_t micros = (static_cast<std::int64_t>(kFirstSecond) + after) * 1'000'000;
        stalls.push_back(stallWhile(
            [&] {
                merge::ListedTimes times(listing.lines().snapshot(), merge::TimeContext {});
                for (int k = 0; k < searches; ++k) {
                    const merge::Lookup found = merge::searchAtOrAfter(times, micros + k * 3600LL * 1'000'000);
                    if (k == 0 && found.line.value_or(-1) != (after + 99) / 100 * kTimedEvery)
                        ++wrong;
                }
            },
            [] { return true; }));
    }
    if (wrong)
        std::printf("!! %lld of 20 searches found the wrong line\n", wrong);
    std::sort(stalls.begin(), stalls.end());
    return stalls;
}

// Go to time as Edit > Go to time… does it (the dialog made, a date and time typed, OK), at
// random times: the longest stall of any go, each checked against the line it must select.
void stallGoToTime(const Options& o)
{
    const std::string path = makeSparseTimeLog(o);
    TFmSkarvel window(windowConfig(o, path));
    window.resize(598, 429);
    window.show();
    waitIndexed(window.currentLog().listing);
    const long long timed = (o.lines + kTimedEvery - 1) / kTimedEvery;
    std::mt19937_64 random(11);
    constexpr int kGoes = 20;
    std::vector<double> stalls;
    long long wrong = 0;
    for (int g = 0; g <= kGoes; ++g) { // the first go, not counted, makes the dialog's first widgets
        const long long after = static_cast<long long>(random() % static_cast<unsigned long long>((timed - 1) * 100 + 1));
        const std::time_t second = kFirstSecond + after;
        std::tm t {};
        gmtime_r(&second, &t);
        char typed[64];
        std::snprintf(typed, sizeof typed, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                      t.tm_hour, t.tm_min, t.tm_sec);
        std::unique_ptr<tools::GoToTimeDialog> dialog;
        const double stall = stallWhile(
            [&] {
                dialog = std::make_unique<tools::GoToTimeDialog>(window.MFileList, &window.currentLog().listing, 0);
                dialog->field()->setText(typed);
                dialog->accept();
            },
            [&] { return !dialog->isLooking(); });
        if (g > 0)
            stalls.push_back(stall);
        const long long expected = (after + 99) / 100 * kTimedEvery;
        if (dialog->result() != QDialog::Accepted || window.MFileList->selection().begin().line != expected)
            ++wrong;
    }
    char name[96];
    std::snprintf(name, sizeof name, "stall: go to time, %.0f MB, 1 line in %lld timed", fileMb(path), kTimedEvery);
    std::sort(stalls.begin(), stalls.end());
    row(name, "ms", stalls.back(), "", 0);
    row("  median go", "ms", stalls[stalls.size() / 2], "", 0);
    if (wrong)
        std::printf("!! %lld of %d goes selected the wrong line\n", wrong, kGoes + 1);
    const std::vector<double> before = stallsOfSearchesHere(o, window.currentLog().listing, 1);
    row("  the search on the window's thread, as before", "ms", before.back(), "", 0);
    row("  median", "ms", before[before.size() / 2], "", 0);
}

// A drag across the timeline's bars as the chart ends it (the time range handed to the timeline),
// an hour at random times, the chart shown and its count done: the longest stall of any drag
// until the list is narrowed, each checked against the lines it must show.
void stallTimelineDrag(const Options& o)
{
    const std::string path = makeSparseTimeLog(o);
    TFmSkarvel window(windowConfig(o, path));
    window.resize(598, 429);
    window.show();
    window.Timeline1->setChecked(true);
    waitBackground(window);
    timeline::TimelineModel* timeline = window.TimelineChart1->timeline();
    const long long timed = (o.lines + kTimedEvery - 1) / kTimedEvery;
    const std::int64_t firstMicros = static_cast<std::int64_t>(kFirstSecond) * 1'000'000;
    std::mt19937_64 random(13);
    constexpr int kDrags = 20;
    std::vector<double> stalls;
    long long wrong = 0;
    for (int d = 0; d <= kDrags; ++d) { // the first, not counted, opens the find bar
        window.Filter1->clearTimeWindow();
        const long long after = static_cast<long long>(random() % static_cast<unsigned long long>((timed - 1) * 100 + 1));
        const std::int64_t from = firstMicros + after * 1'000'000;
        const std::int64_t to = from + 3600LL * 1'000'000;
        const double stall = stallWhile([&] { timeline->filterTo(from, to); },
                                        [&] { return window.Filter1->hasTimeWindow(); });
        if (d > 0)
            stalls.push_back(stall);
        const long long fromLine = (after + 99) / 100 * kTimedEvery;
        const long long toLine = std::min<long long>(o.lines, (after + 3600 + 99) / 100 * kTimedEvery);
        textlist::LogView& view = *window.MFileList;
        if (view.rowCount() != toLine - fromLine || view.lineAtRow(0) != fromLine)
            ++wrong;
    }
    char name[96];
    std::snprintf(name, sizeof name, "stall: timeline drag, %.0f MB, 1 line in %lld timed", fileMb(path), kTimedEvery);
    std::sort(stalls.begin(), stalls.end());
    row(name, "ms", stalls.back(), "", 0);
    row("  median drag", "ms", stalls[stalls.size() / 2], "", 0);
    if (wrong)
        std::printf("!! %lld of %d drags showed the wrong lines\n", wrong, kDrags + 1);
    const std::vector<double> before = stallsOfSearchesHere(o, window.currentLog().listing, 2);
    row("  its two searches on the window's thread, as before", "ms", before.back(), "", 0);
    row("  median", "ms", before[before.size() / 2], "", 0);
}

} // namespace

void benchTimeStalls(const Options& o)
{
    stallGoToTime(o);
    stallTimelineDrag(o);
}

void benchStalls(const Options& o, const std::string& log)
{
    stallGzipListing(o, log);
    stallBigAppend(o, log);
    stallCopy(o, log);
    stallRelistInMerge(o);
    benchTimeStalls(o);
}

void benchCopyStall(const Options& o, const std::string& log)
{
    stallCopy(o, log);
}

} // namespace bench
