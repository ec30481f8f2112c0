// The find bar (counts, typed key by key, a screen of highlights), the filter (to the complete
// view, typed, context lines, while following) and File > Save shown lines as….
#include "scenarios.h"

#include "core/FmSkarvel.h"
#include "lines/FileLines.h"
#include "platform/FileAccess.h"
#include "search/FileSearch.h"
#include "search/RowMap.h"
#include "search/ShownLinesWriter.h"
#include "settings/ConfigFile.h"
#include "textlist/LogView.h"
#include "tools/FindBar.h"
#include "tools/LogFilter.h"
#include "tools/LogFind.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalBlocker>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bench {

namespace {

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
    StallMeter stalls;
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
        stalls.restart();
        stalls.start();
    });
    loop.exec();
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    run.longestStall = stalls.longestSeconds();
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

} // namespace

void benchSearch(const Options& o, const std::string& log)
{
    settings::Settings s;
    s.TargetLog = log;
    s.encoding = platform::Encoding::Utf8;
    const std::string conf = o.dir + "/bench-Skarvel.conf";
    settings::SaveConfig(conf, s, showConfigReport);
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
    settings::SaveConfig(conf, s, showConfigReport);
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
        StallMeter stalls([&] {
            if (!filter.isComputing())
                loop.quit();
        });
        const auto start = Clock::now();
        filter.setShow(search::Show::Matching);
        stalls.start();
        loop.exec();
        best = std::min(best, seconds(start));
        worstStall = std::max(worstStall, stalls.longestSeconds());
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

namespace {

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

} // namespace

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

} // namespace bench
