// The timeline's buckets: the width chosen for a table of spans, buckets that widen as times
// come in any order against buckets made at the final width, counts of different widths merged
// (their first lines mapped) against one count of all their lines; the counts of a listed log by
// bucket and highlight rule against a reference over its parsed times, in blocks of several
// sizes, after appends (the open last line growing), and for the lines a filter shows.
#include "TestFiles.h"
#include "lines/FileLines.h"
#include "merge/ListedTimes.h"
#include "merge/TimeRecogniser.h"
#include "platform/FileAccess.h"
#include "search/Matcher.h"
#include "timeline/TimeBuckets.h"
#include "timeline/TimelineScan.h"
#include "search/RowMap.h"
#include "highlight/HighlightRules.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using timeline::TimeBuckets;

namespace {

// Rounds toward minus infinity, as bucket edges need on both sides of 1970. It assumes b is
// positive or at least not zero.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    // Division in C++ cuts toward zero, so a negative inexact quotient is one too high:
    // floorDiv(-7, 5) starts from -1 and becomes -2, while floorDiv(-10, 5) stays -2 because
    // nothing is left over.
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;

} // namespace

// Both ends of a span are inclusive seconds, and a width fits when the buckets touched, counted on
// edges at multiples of the width, are at most kMaxBuckets. It is the edges that count, not only
// the length.
TEST(TimelineBuckets, WidthIsChosenFromTheSpan)
{
    struct Case {
        const char* name;
        std::int64_t first;
        std::int64_t last;
        std::int64_t width;
    };
    const int max = TimeBuckets::kMaxBuckets;
    // The rows stand on either side of a limit. From 0 to max there are max + 1 seconds, one too
    // many for width 1, so 5 is next. From 3 to 5 * max - 1 the buckets at width 5 run from 0 to
    // max - 1 and just fit; ending at 5 * max + 3 adds bucket max, so the width becomes 10. Each
    // expected width divides the next larger one, which lets narrow buckets go whole into wider
    // ones.
    const Case cases[] = {
        {"one instant", 1000, 1000, 1},
        {"a minute", 0, kMinute - 1, 1},
        {"just fits in seconds", 0, max - 1, 1},
        {"one second too many", 0, max, 5},
        {"seconds off an edge", 7, 7 + max - 1, 1},
        {"five seconds to the edge", 3, 5 * max - 1, 5},
        {"five seconds past the edge", 3, 5 * max + 3, 10},
        {"ten minutes", 0, 10 * kMinute, 5},
        {"half an hour", 100, 100 + 30 * kMinute, 10},
        {"an hour", 0, kHour - 1, 30},
        {"two hours", 0, 2 * kHour, 60},
        {"a working day", 8 * kHour, 17 * kHour, 300},
        {"a day", 0, kDay - 1, 600},
        {"three days", 0, 3 * kDay, 1800},
        {"a week", 0, 7 * kDay - 1, 3600},
        {"a month", 0, 30 * kDay, 21600},
        {"a quarter", 0, 90 * kDay, 43200},
        {"half a year", 0, 180 * kDay, 86400},
        {"a year", 0, 365 * kDay, 604800},
        {"ten years", 0, 3650 * kDay, 2 * 604800 * 2},
        {"before 1970", -2 * kHour, -kHour, 30},
    };
    for (const Case& c : cases) {
        const std::int64_t w = timeline::bucketWidthFor(c.first, c.last, max);
        EXPECT_EQ(w, c.width) << c.name;
        // Checked apart from the expected width, so a wrong number in the table can't hide a span
        // that overflows the bucket limit.
        EXPECT_LE(floorDiv(c.last, w) - floorDiv(c.first, w) + 1, max) << c.name;
    }
}

// Feeds random times to one TimeBuckets, which has to widen as its span grows, then recounts the
// same lines at the width the final span asks for. The order in which times arrive must leave no
// trace in width, counts or first lines.
TEST(TimelineBuckets, WideningAsTimesComeMatchesCountingAtTheFinalWidth)
{
    // A fixed seed repeats the same generator sequence on each run, so a failing round can be run
    // again.
    std::mt19937_64 random(7);
    for (int round = 0; round < 40; ++round) {
        // Spans double from 1 second to 2^24 seconds, about 194 days, so the rounds go from no
        // widening to many steps of it. The offset goes through -1 hour, 0 and +1 hour.
        const std::int64_t spanSeconds = std::int64_t{1} << (round % 25);
        const std::int64_t offset = (round % 3 - 1) * 3600;
        std::uniform_int_distribution<std::int64_t> second(1'700'000'000, 1'700'000'000 + spanSeconds);
        TimeBuckets buckets(3, offset);
        std::vector<std::tuple<std::int64_t, int, std::int64_t>> added;
        for (int i = 0; i < 500; ++i) {
            // The random fraction of a second must not move a line to another bucket: edges lie on
            // whole seconds.
            const std::int64_t micros = second(random) * 1'000'000 + static_cast<std::int64_t>(random() % 1'000'000);
            const int kind = static_cast<int>(random() % 3);
            buckets.add(micros, kind, i);
            added.emplace_back(micros, kind, i);
        }
        // The span is measured in local seconds, the UTC second plus the offset, since that is
        // where the bucket edges lie. The extreme start values give way to the first line.
        std::int64_t lo = INT64_MAX;
        std::int64_t hi = INT64_MIN;
        for (const auto& [micros, kind, line] : added) {
            lo = std::min(lo, floorDiv(micros, 1'000'000) + offset);
            hi = std::max(hi, floorDiv(micros, 1'000'000) + offset);
        }
        // The width follows from the earliest and latest second alone, so the widened buckets must
        // have landed on this one, neither a step short nor a step past it.
        const std::int64_t w = timeline::bucketWidthFor(lo, hi, TimeBuckets::kMaxBuckets);
        ASSERT_EQ(buckets.widthSeconds(), w) << "round " << round;
        ASSERT_EQ(buckets.bucketCount(), floorDiv(hi, w) - floorDiv(lo, w) + 1) << "round " << round;
        std::map<std::pair<std::int64_t, int>, std::int64_t> counts;
        std::map<std::int64_t, std::int64_t> firstLines;
        for (const auto& [micros, kind, line] : added) {
            // Buckets are numbered from the one that holds the earliest time. With lo = 7 and w =
            // 5 that one is 7 / 5 = 1, so second 23 falls in 4 - 1 = 3.
            const std::int64_t k = floorDiv(floorDiv(micros, 1'000'000) + offset, w) - floorDiv(lo, w);
            ++counts[{k, kind}];
            // Lines were added in rising number, so the first one met in a bucket is also its
            // lowest.
            if (!firstLines.count(k))
                firstLines[k] = line;
        }
        for (int b = 0; b < buckets.bucketCount(); ++b) {
            // Looking up a missing key in the map creates it with 0, which is the count expected
            // of an empty bucket or class.
            for (int kind = 0; kind < 3; ++kind)
                ASSERT_EQ(buckets.count(b, kind), (counts[std::make_pair(std::int64_t{b}, kind)])) << "round " << round << " bucket " << b;
            // A bucket without lines, a gap between times, reports -1 as its first line.
            ASSERT_EQ(buckets.firstLine(b), firstLines.count(b) ? firstLines[b] : -1);
            // A bucket's start belongs to that bucket and not to the one before it, also with an
            // offset that is not zero.
            ASSERT_EQ(buckets.bucketOf(buckets.startMicros(b)), b);
        }
    }
}

namespace {

// A line as a count is given it: its time, its class and its number.
struct Added {
    // Microseconds since 1970 in UTC; the offset is applied by the count, not here.
    std::int64_t micros;
    // From 0 up to, but not including, the number of classes the count is made with.
    int kind;
    std::int64_t line;
};

// Adds the lines in the order given, which need not be the order of their times or numbers.
TimeBuckets countOf(const std::vector<Added>& lines, int classes, std::int64_t offset)
{
    TimeBuckets b(classes, offset);
    for (const Added& a : lines)
        b.add(a.micros, a.kind, a.line);
    return b;
}

// Both widened to the wider of their widths, the buckets compare as wholes.
void expectSameAtTheWiderWidth(TimeBuckets a, TimeBuckets b, const std::string& what)
{
    // Counts can't be split back into narrower buckets, so the wider width is the only one both
    // can reach. The arguments are copies, so widening them leaves the caller's counts as they
    // were.
    const std::int64_t w = std::max(a.widthSeconds(), b.widthSeconds());
    a.widenTo(w);
    b.widenTo(w);
    // Width, bucket count and start are compared first because the comparison of the wholes says
    // only that something differs, not what.
    EXPECT_EQ(a.widthSeconds(), b.widthSeconds()) << what;
    EXPECT_EQ(a.bucketCount(), b.bucketCount()) << what;
    EXPECT_EQ(a.startMicros(0), b.startMicros(0)) << what;
    EXPECT_TRUE(a == b) << what;
}

} // namespace

TEST(TimelineBuckets, MergingCountsOfDifferentWidthsMatchesCountingAllTheLines)
{
    constexpr std::int64_t t0 = 1'765'872'000; // on the hour
    // Takes seconds for readable rows and turns them into the microseconds that add expects.
    const auto at = [](std::int64_t seconds, int kind, std::int64_t line) { return Added{seconds * 1'000'000, kind, line}; };
    struct Case {
        const char* name;
        std::vector<Added> a;
        std::vector<Added> b;
        std::int64_t width; // of the sum
    };
    // Line numbers here are already those of the whole, so no mapping is needed. In the row with
    // two counts 100 seconds long and a day apart, each count fits in seconds by itself, but the
    // sum covers a day and 100 seconds: 289 buckets at 300 seconds, 145 at 600, so the sum must
    // widen past both of its parts.
    const Case cases[] = {
        {"both empty", {}, {}, 1},
        {"into an empty count", {}, {at(t0 + 3, 1, 0), at(t0 + 9, 0, 1)}, 1},
        {"an empty count into some", {at(t0 + 3, 1, 0), at(t0 + 400, 0, 1)}, {}, 5},
        {"the same width, interleaved", {at(t0, 0, 0), at(t0 + 2, 1, 2)}, {at(t0 + 1, 1, 1), at(t0 + 2, 0, 3)}, 1},
        {"seconds into half minutes", {at(t0 + 10, 0, 0), at(t0 + 20, 1, 1)}, {at(t0, 0, 2), at(t0 + 2 * kHour, 1, 3)}, 60},
        {"half minutes into seconds", {at(t0, 0, 0), at(t0 + 2 * kHour, 1, 1)}, {at(t0 + 10, 0, 2), at(t0 + 20, 1, 3)}, 60},
        {"apart: wider than either",
         {at(t0, 0, 0), at(t0 + 100, 1, 1)},
         {at(t0 + kDay, 2, 2), at(t0 + kDay + 100, 0, 3)},
         600},
        {"before the other, overlapping",
         {at(t0 - kHour, 0, 0), at(t0 + 10 * kMinute, 2, 1)},
         {at(t0, 1, 2), at(t0 + 20, 1, 3), at(t0 + kMinute, 0, 4)},
         30},
    };
    // With an offset the bucket edges move in UTC, and the merge has to line both counts up on the
    // same local edges.
    for (const std::int64_t offset : {std::int64_t{0}, std::int64_t{3600}}) {
        for (const Case& c : cases) {
            std::vector<Added> all = c.a;
            all.insert(all.end(), c.b.begin(), c.b.end());
            TimeBuckets sum = countOf(c.a, 3, offset);
            ASSERT_TRUE(sum.merge(countOf(c.b, 3, offset))) << c.name;
            EXPECT_EQ(sum.widthSeconds(), c.width) << c.name;
            // Merging moves lines between buckets but must neither drop nor double one.
            EXPECT_EQ(sum.lineTotal(), static_cast<std::int64_t>(all.size())) << c.name;
            expectSameAtTheWiderWidth(sum, countOf(all, 3, offset), c.name);
        }
    }
    // Counts of other classes or another offset are not added.
    TimeBuckets sum = countOf({at(t0, 0, 0)}, 3, 0);
    EXPECT_FALSE(sum.merge(countOf({at(t0, 0, 0)}, 2, 0)));
    EXPECT_FALSE(sum.merge(countOf({at(t0, 0, 0)}, 3, 3600)));
    // A refused merge leaves the target as it was: still the one line it started with.
    EXPECT_EQ(sum.lineTotal(), 1);
}

// Lines spread over a few counts at random, numbered in each count's own order: the counts merged,
// with their first lines mapped to the numbers of all the lines, match one count of all of them.
TEST(TimelineBuckets, MergedCountsWithMappedFirstLinesMatchOneCountOfAll)
{
    std::mt19937_64 random(11);
    for (int round = 0; round < 60; ++round) {
        const int parts = 2 + round % 3;
        // Offsets of half an hour either way put the edges of wide buckets off the full UTC hour.
        const std::int64_t offset = (round % 3 - 1) * 1800;
        std::vector<std::vector<Added>> part(static_cast<std::size_t>(parts));
        std::vector<std::vector<std::int64_t>> numbers(static_cast<std::size_t>(parts)); // local -> all
        std::vector<Added> all;
        for (int p = 0; p < parts; ++p) {
            // Each count its own span, so their widths differ.
            const std::int64_t spanSeconds = std::int64_t{1} << ((round + 7 * p) % 22);
            // Starts lie within 2^20 seconds, about 12 days, of each other, so some counts overlap
            // and others stand apart with empty buckets between them.
            const std::int64_t start = 1'700'000'000 + static_cast<std::int64_t>(random() % (1u << 20));
            std::uniform_int_distribution<std::int64_t> second(start, start + spanSeconds);
            for (int i = 0; i < 200; ++i)
                part[static_cast<std::size_t>(p)].push_back(
                    {second(random) * 1'000'000 + static_cast<std::int64_t>(random() % 1'000'000),
                     static_cast<int>(random() % 3), i});
        }
        // Number all the lines by interleaving the counts at random, each in its own order.
        std::vector<std::size_t> next(static_cast<std::size_t>(parts), 0);
        // The number n moves on only when a line is taken. A count that has run out is drawn again
        // without using up a number, and the loop ends when all 200 * parts lines are numbered.
        for (std::int64_t n = 0; n < 200 * parts;) {
            const auto p = static_cast<std::size_t>(random() % static_cast<std::uint64_t>(parts));
            if (next[p] == part[p].size())
                continue;
            Added a = part[p][next[p]++];
            // Lines leave a count in their own order, so the position in numbers[p] is the local
            // number and the values rise with it. That keeps the first line of a bucket first
            // after mapping.
            numbers[p].push_back(n);
            a.line = n++;
            all.push_back(a);
        }
        TimeBuckets sum(3, offset);
        for (int p = 0; p < parts; ++p) {
            const std::vector<std::int64_t>& map = numbers[static_cast<std::size_t>(p)];
            // The mapping uses at(), which throws for a number the count doesn't have. Passing it
            // the -1 of an empty bucket would therefore fail the test, so only real first lines
            // may be mapped.
            ASSERT_TRUE(sum.merge(countOf(part[static_cast<std::size_t>(p)], 3, offset),
                                  [&map](std::int64_t line) { return map.at(static_cast<std::size_t>(line)); }));
        }
        // The limit must hold after all the merges, since each one can stretch the span of the
        // sum.
        ASSERT_LE(sum.bucketCount(), TimeBuckets::kMaxBuckets) << "round " << round;
        expectSameAtTheWiderWidth(sum, countOf(all, 3, offset), "round " + std::to_string(round));
    }
}

namespace {

// A log of a few hours: a banner without a time, then events a few seconds apart, some ERROR,
// some WARN, some debug, some followed by an untimed stack trace line.
std::string logLines(int from, int count)
{
    // The text of event i depends on i alone, so logLines(0, 600) followed by logLines(600, 900)
    // is the same log as logLines(0, 1500). The appending test relies on this.
    std::string out;
    for (int i = from; i < from + count; ++i) {
        // Events start at 09:00:00 and come 7 seconds apart: event 600 is at 32400 + 4200 = 36600
        // seconds, which is 10:10:00.
        const int s = 9 * 3600 + 7 * i;
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2026-12-16 %02d:%02d:%02d,000 ", s / 3600 % 24, s / 60 % 60, s % 60);
        // The first test that holds decides the level: event 55 is ERROR though 5 divides it too,
        // and event 15 is WARN, not DEBUG.
        const char* level = i % 11 == 0 ? "ERROR" : i % 5 == 0 ? "WARN" : i % 3 == 0 ? "DEBUG" : "INFO";
        out += std::string(stamp) + level + " event " + std::to_string(i) + "\n";
        // The trace line has no time but does have ERROR in its text, so it takes its time from
        // the event before it and its class from its own words.
        if (i % 13 == 0)
            out += "\tat App.run(App.java:" + std::to_string(i) + ") ERROR in trace\n";
        if (i % 97 == 0)
            out += std::string(300, 'x') + "\n"; // longer than the smallest block
    }
    return out;
}

// Keyed by the local start of a bucket in seconds and not by its index, so it can be built without
// knowing which bucket comes first.
struct Reference {
    std::map<std::pair<std::int64_t, int>, std::int64_t> counts; // (bucket start, class) -> lines
    std::map<std::int64_t, std::int64_t> firstLines;             // bucket start -> line
};

// Each line's time parsed one by one (an untimed line carrying the one before it), its class by
// matching the rules' patterns against its text, counted where shown says.
Reference reference(const std::string& bytes, std::int64_t widthSeconds, std::int64_t offset,
                    const std::vector<highlight::HighlightRule>& rules, const std::function<bool(std::int64_t)>& shown)
{
    merge::TimeRecogniser recogniser({});
    // Settles the form of the times from the first lines before any line is read, so that the
    // lines are then tried in the log's form first.
    recogniser.detect(bytes);
    std::vector<search::Matcher> matchers;
    for (const auto& r : rules)
        matchers.emplace_back(r.pattern);
    Reference ref;
    std::optional<std::int64_t> carried;
    std::int64_t line = 0;
    // The line number goes up in the loop header, so lines skipped by the continue below are
    // numbered too.
    for (std::size_t pos = 0; pos < bytes.size(); ++line) {
        std::size_t lf = bytes.find('\n', pos);
        // An open last line has no line feed and ends where the bytes end.
        if (lf == std::string::npos)
            lf = bytes.size();
        const std::string text = bytes.substr(pos, lf - pos);
        pos = lf + 1;
        if (auto t = recogniser.timeOf(text))
            carried = t;
        // Class 0 means that no rule matched; rule r gives class r + 1, and the first rule that
        // matches wins.
        int kind = 0;
        for (std::size_t r = 0; r < matchers.size() && kind == 0; ++r)
            if (matchers[r].matches(QString::fromUtf8(text)))
                kind = static_cast<int>(r) + 1;
        // Lines before the first time have nothing to carry and are left out. The time was taken
        // above, before this check, so a hidden line still passes its time on to the shown lines
        // after it.
        if (!carried || !shown(line))
            continue;
        // The start is a multiple of the width in local seconds. With offset 3600 and width 30,
        // UTC second 1797411607 becomes 1797415207 and falls in the bucket that starts at
        // 1797415200.
        const std::int64_t start = floorDiv(floorDiv(*carried, 1'000'000) + offset, widthSeconds) * widthSeconds;
        ++ref.counts[{start, kind}];
        if (!ref.firstLines.count(start))
            ref.firstLines[start] = line;
    }
    return ref;
}

void expectCounts(const TimeBuckets& buckets, const Reference& ref, const std::string& what)
{
    std::int64_t total = 0;
    for (const auto& [key, n] : ref.counts)
        total += n;
    // The loop below visits only the buckets the count has, so a reference line outside them would
    // go unnoticed without this total.
    ASSERT_EQ(buckets.lineTotal(), total) << what;
    for (int b = 0; b < buckets.bucketCount(); ++b) {
        // startMicros is in UTC; adding the offset gives the local start that the reference uses
        // as its key.
        const std::int64_t start = buckets.startMicros(b) / 1'000'000 + buckets.offsetSeconds();
        for (int kind = 0; kind < buckets.classes(); ++kind) {
            const auto it = ref.counts.find({start, kind});
            ASSERT_EQ(buckets.count(b, kind), it == ref.counts.end() ? 0 : it->second) << what << " bucket " << b;
        }
        const auto f = ref.firstLines.find(start);
        ASSERT_EQ(buckets.firstLine(b), f == ref.firstLines.end() ? -1 : f->second) << what << " bucket " << b;
    }
}

// Keeps the rules in order, since their position gives the class. The filter stays unset, so all
// lines count unless the caller sets shown.
timeline::TimelineRules rulesOf(const std::vector<highlight::HighlightRule>& rules)
{
    timeline::TimelineRules r;
    for (const auto& rule : rules)
        r.highlights.push_back(rule.pattern);
    return r;
}

} // namespace

// Counts a log whose last line is still open, appends the rest and counts on from the saved state.
// The result must match the reference and also one count of the whole log.
TEST(TimelineCount, CountsMatchParsedTimesAlsoAfterAppends)
{
    const auto rules = highlight::defaultHighlightRules();
    // One class for each rule, plus class 0 for lines that no rule matches.
    const int classes = static_cast<int>(rules.size()) + 1;
    const std::int64_t offset = 3600;
    // The smallest block is shorter than the 300-character lines, so a line must survive being
    // spread over several blocks; the largest holds the whole log at once.
    for (const std::size_t block : {std::size_t{64}, std::size_t{4096}, std::size_t{1024 * 1024}}) {
        const std::string what = "block " + std::to_string(block);
        TestFolder folder;
        std::string bytes = "starting up, no time yet\n" + logLines(0, 600);
        // The last line is open: its end comes with the next append.
        const std::string more = logLines(600, 900);
        // The first 20 characters of event 600 are "2026-12-16 10:10:00,". Its level and text come
        // only with the append, so its class can change and the line must be counted anew, not a
        // second time.
        const std::size_t cut = 20;
        const std::string path = folder.write("app.log", bytes + more.substr(0, cut));
        lines::FileLines list;
        std::int64_t reached = 0;
        {
            // The inner scope closes the file before the test appends to it.
            const platform::ReadOnlyFile file(path);
            list.append(file, 0, file.size(), platform::Encoding::Utf8, reached);
        }
        const std::atomic<bool> cancel{false};
        timeline::TimelineOutcome first = timeline::countTimeline(
            list.snapshot(), timeline::TimelineState(classes, offset, {}), rulesOf(rules), cancel, block);
        // The state is dereferenced for the second count, so the test stops here if there is none.
        ASSERT_TRUE(first.complete && first.state) << what;
        const auto all = [](std::int64_t) { return true; };
        // The reference is built at the width the count chose; this compares the counts, while the
        // width itself is covered by the bucket tests.
        expectCounts(first.buckets, reference(bytes + more.substr(0, cut), first.buckets.widthSeconds(), offset, rules, all),
                     what + " first");

        folder.append("app.log", more.substr(cut));
        // The bytes held so far never included the cut piece, so all of the appended text is added
        // here, though the file gets only the remainder.
        bytes += more;
        {
            const platform::ReadOnlyFile file(path);
            list.append(file, list.end(), file.size(), platform::Encoding::Utf8, reached);
        }
        // The snapshot starts at the line where the saved state left off, and the state brings the
        // counts and the time to carry, so earlier lines aren't read again.
        const timeline::TimelineOutcome next =
            timeline::countTimeline(list.snapshot(first.state->line), *first.state, rulesOf(rules), cancel, block);
        ASSERT_TRUE(next.complete) << what;
        // Counted on from the first count, as counting all of it at once does.
        expectCounts(next.buckets, reference(bytes, next.buckets.widthSeconds(), offset, rules, all), what + " appended");
        const timeline::TimelineOutcome whole = timeline::countTimeline(
            list.snapshot(), timeline::TimelineState(classes, offset, {}), rulesOf(rules), cancel, block);
        // Compares width, edges and first lines too, so counting in two steps leaves no difference
        // at all.
        EXPECT_EQ(whole.buckets, next.buckets) << what;
    }
}

// A filter limits which lines count but not where times come from, and lines it hasn't decided yet
// must wait for a later count.
TEST(TimelineCount, WithAFilterOnlyTheShownLinesCount)
{
    const auto rules = highlight::defaultHighlightRules();
    TestFolder folder;
    const std::string bytes = logLines(0, 800);
    const std::string path = folder.write("app.log", bytes);
    lines::FileLines list;
    std::int64_t reached = 0;
    const platform::ReadOnlyFile file(path);
    list.append(file, 0, file.size(), platform::Encoding::Utf8, reached);
    const std::int64_t lineCount = list.lineCount();
    for (const search::Show show : {search::Show::Matching, search::Show::NotMatching}) {
        auto rows = std::make_shared<search::RowMap>(show);
        std::vector<std::int64_t> matching;
        for (std::int64_t line = 0; line < lineCount; line += 3)
            matching.push_back(line);
        // Decided up to two thirds of the list: the rest is not counted yet.
        const std::int64_t decided = lineCount * 2 / 3;
        std::vector<std::int64_t> part;
        for (std::int64_t l : matching)
            if (l < decided)
                part.push_back(l);
        // Tells the row map that the lines below decided are settled, so those absent from part
        // are known not to match.
        rows->add(part, decided);
        timeline::TimelineRules r = rulesOf(rules);
        r.shown = rows;
        const std::atomic<bool> cancel{false};
        // The 4 classes have to keep step with the default rules: one for each, plus class 0.
        const auto out = timeline::countTimeline(list.snapshot(), timeline::TimelineState(4, 0, {}), r, cancel, 4096);
        ASSERT_TRUE(out.complete);
        // The state stops at the first undecided line, so that a later count can go on from there
        // without missing or repeating a line.
        EXPECT_EQ(out.state->line, decided);
        const auto shown = [&](std::int64_t line) { return line < decided && rows->rowOf(line, lineCount) >= 0; };
        expectCounts(out.buckets, reference(bytes, out.buckets.widthSeconds(), 0, rules, shown),
                     show == search::Show::Matching ? "matching" : "not matching");
    }
}

// UTF-16 text holds its times as 16-bit units, and bytes 0x0A inside other characters (Ċ is
// 0A 01 in little-endian): its counts and times are those of the same text in UTF-8.
TEST(TimelineCount, Utf16LogsCountAsTheSameTextInUtf8)
{
    const auto rules = highlight::defaultHighlightRules();
    const int classes = static_cast<int>(rules.size()) + 1;
    // The characters put a byte 0A in either half of a unit: U+010A and U+020A in the low byte,
    // U+0A05 in the high one. Taking each such byte for a line end would give extra lines in both
    // byte orders.
    const QString text = QString::fromUtf8("no time yet \xC4\x8A\n" + logLines(0, 150) +
                                           "\tcaused by \xC4\x8A \xE0\xA8\x85 \xC8\x8A\n" + logLines(150, 150));
    const auto encoded = [&](platform::Encoding encoding) {
        if (encoding == platform::Encoding::Utf8)
            return text.toStdString();
        std::string bytes;
        for (const QChar c : text) {
            const char low = static_cast<char>(c.unicode() & 0xFF);
            const char high = static_cast<char>(c.unicode() >> 8);
            // No byte order mark is written; the encoding is passed to the list instead.
            bytes += encoding == platform::Encoding::Utf16Le ? std::string{low, high} : std::string{high, low};
        }
        return bytes;
    };
    struct Counted {
        timeline::TimeBuckets buckets;
        std::vector<std::optional<std::int64_t>> times;
    };
    const auto count = [&](platform::Encoding encoding, std::size_t block) {
        TestFolder folder;
        const std::string path = folder.write("app.log", encoded(encoding));
        lines::FileLines list;
        std::int64_t reached = 0;
        const platform::ReadOnlyFile file(path);
        list.append(file, 0, file.size(), encoding, reached);
        const std::atomic<bool> cancel{false};
        // A fixed offset of 0 makes the stamps, which have no zone, independent of the time zone
        // of the machine.
        const merge::TimeContext context{0, 0};
        Counted out{timeline::countTimeline(list.snapshot(), timeline::TimelineState(classes, 0, context), rulesOf(rules),
                                            cancel, block)
                        .buckets,
                    {}};
        merge::ListedTimes times(list.snapshot(), context);
        for (std::int64_t line = 0; line < times.lineCount(); ++line)
            out.times.push_back(times.timeOf(line));
        return out;
    };
    const Counted utf8 = count(platform::Encoding::Utf8, 4096);
    ASSERT_EQ(utf8.times.size(), 330u); // 300 log lines, 24 traces, 4 long lines and the two above
    ASSERT_TRUE(utf8.times[1].has_value());
    for (const auto encoding : {platform::Encoding::Utf16Le, platform::Encoding::Utf16Be})
        for (const std::size_t block : {std::size_t{64}, std::size_t{4096}}) {
            // Compared with the UTF-8 count in blocks of 4096, so neither the encoding nor the
            // block size may change the result. A block of 64 bytes holds only 32 units here.
            const Counted wide = count(encoding, block);
            const std::string what = std::string(encoding == platform::Encoding::Utf16Le ? "LE" : "BE") + " block " +
                                     std::to_string(block);
            EXPECT_EQ(wide.buckets, utf8.buckets) << what;
            EXPECT_EQ(wide.times, utf8.times) << what;
        }
}
