// The overview strip's counts of the rules' lines by bin: bins that grow against counting each
// line into bins of the final width, and the counts of a random log listed in random pieces,
// carried on after each piece as the strip does, against each line's text matched rule by rule
// (the first rule that matches takes it) and against one count of the whole log (in two halves
// on two threads), for rules the words' one-pass scan takes and for the same rules searched one
// by one; the same by the rows of a filter. And the count that follows the index of a big log
// round by round, in pieces on several threads, taken over when the index becomes the list and
// carried on over the lines appended meanwhile, against the same reference.
#include "TestFiles.h"
#include "lines/FileLines.h"
#include "overview/RuleBins.h"
#include "overview/RuleScan.h"
#include "platform/FileAccess.h"
#include "search/FileSearch.h"
#include "search/Matcher.h"
#include "search/RowMap.h"
#include "highlight/HighlightRules.h"

#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using overview::RuleBins;

// Every bin's counts, rule by rule, with the bins' shape.
struct Counts {
    std::int64_t rows = 0;
    std::int64_t width = 0;
    std::vector<std::uint32_t> counts;
    bool operator==(const Counts&) const = default;
};

Counts countsOf(const RuleBins& bins)
{
    Counts c{bins.rows(), bins.width(), {}};
    for (int b = 0; b < bins.bins(); ++b)
        for (int r = 0; r < bins.rules(); ++r)
            c.counts.push_back(bins.count(b, r));
    return c;
}

// The slow way: each row's rule (-1: none) counted into bins of the least power-of-two width
// that fits the rows in kMaxBins.
Counts reference(const std::vector<int>& ruleOfRow, int rules)
{
    Counts c;
    c.rows = static_cast<std::int64_t>(ruleOfRow.size());
    c.width = 1;
    while ((c.rows + c.width - 1) / c.width > RuleBins::kMaxBins)
        c.width *= 2;
    c.counts.assign(static_cast<std::size_t>((c.rows + c.width - 1) / c.width * rules), 0);
    for (std::size_t row = 0; row < ruleOfRow.size(); ++row)
        if (ruleOfRow[row] >= 0)
            ++c.counts[static_cast<std::size_t>(static_cast<std::int64_t>(row) / c.width * rules + ruleOfRow[row])];
    return c;
}

TEST(RuleBins, GrowingAndRecountingGiveTheBinsOfTheFinalRows)
{
    std::mt19937 random(29);
    for (int round = 0; round < 200; ++round) {
        const int rules = 1 + static_cast<int>(random() % 4);
        RuleBins bins(rules);
        std::vector<int> ruleOfRow;
        const int steps = 1 + static_cast<int>(random() % 8);
        for (int s = 0; s < steps; ++s) {
            // Rows added (up to far past kMaxBins), some of the last ones counted again first.
            if (!ruleOfRow.empty() && random() % 2) {
                const auto back = static_cast<std::int64_t>(random() % (ruleOfRow.size() + 1));
                const std::int64_t from = static_cast<std::int64_t>(ruleOfRow.size()) - back;
                bins.truncate(from);
                for (std::int64_t row = bins.rows(); row < static_cast<std::int64_t>(ruleOfRow.size()); ++row) {
                    bins.grow(row + 1);
                    if (ruleOfRow[static_cast<std::size_t>(row)] >= 0)
                        bins.add(row, ruleOfRow[static_cast<std::size_t>(row)]);
                }
            }
            const std::size_t more = random() % (round % 3 == 0 ? 40000 : 3000);
            RuleBins added(rules);
            added.grow(static_cast<std::int64_t>(ruleOfRow.size() + more));
            for (std::size_t k = 0; k < more; ++k) {
                const int rule = random() % 3 == 0 ? static_cast<int>(random() % rules) : -1;
                if (rule >= 0)
                    added.add(static_cast<std::int64_t>(ruleOfRow.size()), rule);
                ruleOfRow.push_back(rule);
            }
            bins.add(added);
            ASSERT_EQ(countsOf(bins), reference(ruleOfRow, rules)) << "round " << round << " step " << s;
        }
        EXPECT_LE(bins.bins(), RuleBins::kMaxBins);
    }
}

// Log-like lines, some with the default rules' words (in any case, also inside other words).
std::string randomLog(std::mt19937& random, int lines)
{
    static const char* const kWords[] = {"INFO", "ERROR", "error", "Warning", "WARN", "debug", "TRACE", "FATAL",
                                         "xWARN", "errors", "request", "handled", "é", "CRITICAL"};
    std::string log;
    for (int i = 0; i < lines; ++i) {
        log += std::to_string(i);
        for (unsigned w = random() % 4; w > 0; --w)
            log += std::string(" ") + kWords[random() % std::size(kWords)];
        log += random() % 4 == 0 ? "\r\n" : "\n";
    }
    if (random() % 2)
        log += "open ERROR"; // an open last line
    return log;
}

// The first rule that matches each line's text, as the list colours it.
std::vector<int> rulesByLine(lines::FileLines& list, const std::vector<search::Pattern>& patterns)
{
    std::vector<search::Matcher> matchers;
    for (const search::Pattern& p : patterns)
        matchers.emplace_back(p);
    std::vector<int> out;
    for (std::int64_t line = 0; line < list.lineCount(); ++line) {
        const QString text = list.lineText(line, search::FileSearch::kShownBytes).text;
        int rule = -1;
        for (std::size_t r = 0; r < matchers.size() && rule < 0; ++r)
            if (matchers[r].usable() && matchers[r].matches(text))
                rule = static_cast<int>(r);
        out.push_back(rule);
    }
    return out;
}

overview::RuleCount countAll(lines::FileLines& list, const std::vector<search::Pattern>& patterns,
                             std::shared_ptr<const search::RowMap> rows = {})
{
    overview::CountRequest r;
    r.patterns = patterns;
    r.snapshot = list.snapshot();
    r.escapes = terminal::Escapes::Shown;
    r.lines = list.lineCount();
    r.range = {list.first(), 0, list.end()};
    r.rows = std::move(rows);
    r.splitBytes = 5000;
    const std::atomic<bool> cancel{false};
    return overview::countRules(r, cancel);
}

TEST(RuleBinsProperty, CountsCarriedOnAsTheLogGrowsAreEachLinesFirstRule)
{
    // The default rules, which the words' one-pass scan takes, and the same rules written so
    // that it cannot (capturing groups): those are searched rule by rule, as any other rule.
    std::vector<search::Pattern> fast;
    std::vector<search::Pattern> fallback;
    for (const highlight::HighlightRule& rule : highlight::defaultHighlightRules()) {
        fast.push_back(rule.pattern);
        fallback.push_back(rule.pattern);
        fallback.back().text.replace(QStringLiteral("(?:"), QStringLiteral("("));
        EXPECT_NE(fallback.back().text, fast.back().text);
    }
    fast.push_back({QStringLiteral("request"), true, false});
    fallback.push_back(fast.back());
    const int rules = static_cast<int>(fast.size());
    std::mt19937 random(20261218);
    for (int round = 0; round < 12; ++round) {
        const std::vector<search::Pattern>& patterns = round % 4 < 2 ? fast : fallback;
        SCOPED_TRACE("round " + std::to_string(round) + (round % 4 < 2 ? ", one pass" : ", rule by rule"));
        const std::string bytes = randomLog(random, static_cast<int>(random() % (round % 2 ? 30000 : 3000)));
        TestFolder folder;
        const std::string path = folder.write("log", bytes);
        const platform::ReadOnlyFile file(path);
        lines::FileLines list;
        RuleBins grown(rules);
        std::int64_t tailLine = 0;
        std::int64_t reached = 0;
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t to = std::min(bytes.size(), at + 1 + random() % 60000);
            list.append(file, static_cast<std::int64_t>(at), static_cast<std::int64_t>(to), platform::Encoding::Utf8,
                        reached);
            at = to;
            // As the strip does after an append: from the bin of the last line counted on.
            overview::CountRequest r = overview::resumeRequest(grown, list.index(), tailLine);
            r.patterns = patterns;
            r.snapshot = list.snapshot(r.range.line);
            r.escapes = terminal::Escapes::Shown;
            r.block = std::vector<std::size_t>{64, 4096, 1 << 20}[random() % 3];
            r.splitBytes = random() % 2 ? 2000 : r.splitBytes; // in two halves on two threads, or not
            const std::atomic<bool> cancel{false};
            const overview::RuleCount c = overview::countRules(r, cancel);
            ASSERT_TRUE(c.scan.complete);
            overview::takeCount(grown, c.bins, r.fromRow);
            tailLine = c.scan.tailLine;
            ASSERT_EQ(countsOf(grown), reference(rulesByLine(list, patterns), rules)) << "listed to " << at;
        }
        const std::vector<int> byLine = rulesByLine(list, patterns);
        EXPECT_EQ(countsOf(countAll(list, patterns).bins), countsOf(grown));

        // By the rows of a filter: those with "e" shown, or hidden, with or without context.
        for (const search::Show show : {search::Show::Matching, search::Show::NotMatching}) {
            auto map = std::make_shared<search::RowMap>(show);
            if (random() % 2)
                map->setContext(1 + static_cast<int>(random() % 3));
            std::vector<std::int64_t> matching;
            for (std::int64_t line = 0; line < list.lineCount(); ++line)
                if (list.lineText(line, 100).text.contains(QLatin1Char('e')))
                    matching.push_back(line);
            map->add(matching, list.lineCount());
            std::vector<int> byRow;
            for (std::int64_t row = 0; row < map->rowCount(list.lineCount()); ++row)
                byRow.push_back(byLine[static_cast<std::size_t>(map->lineAt(row))]);
            EXPECT_EQ(countsOf(countAll(list, patterns, map).bins), reference(byRow, rules));
        }
    }
}

TEST(RuleBinsProperty, CountedAlongTheIndexAndTakenOverAreEachLinesFirstRule)
{
    std::vector<search::Pattern> patterns;
    for (const highlight::HighlightRule& rule : highlight::defaultHighlightRules())
        patterns.push_back(rule.pattern);
    patterns.push_back({QStringLiteral("request"), true, false});
    const int rules = static_cast<int>(patterns.size());
    std::mt19937 random(29291218);
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string bytes = randomLog(random, static_cast<int>(random() % (round % 2 ? 30000 : 3000)));
        TestFolder folder;
        const std::string path = folder.write("log", bytes);
        const platform::ReadOnlyFile file(path);
        // The index lists the log up to where it was when opened, in the pieces it reads; a round
        // is counted over a snapshot of it now and then, as the strip's rounds follow it.
        const auto indexed = static_cast<std::int64_t>(bytes.size() - random() % (bytes.size() / 4 + 1));
        lines::FileLines index;
        overview::IndexedCount count;
        count.bins = RuleBins(rules);
        std::int64_t reached = 0;
        for (std::int64_t at = 0; at < indexed;) {
            const std::int64_t to = std::min<std::int64_t>(indexed, at + 1 + random() % 40000);
            index.append(file, at, to, platform::Encoding::Utf8, reached);
            at = to;
            if (random() % 3 == 0 && at < indexed)
                continue; // no round over this snapshot
            std::optional<overview::CountRequest> r = overview::nextRound(count, index.snapshot(count.line));
            if (!r)
                continue;
            r->patterns = patterns;
            r->escapes = terminal::Escapes::Shown;
            r->block = std::vector<std::size_t>{64, 4096, 1 << 20}[random() % 3];
            r->splitBytes = 500 + random() % 20000;
            r->threads = 1 + static_cast<int>(random() % 4);
            const search::SearchRange range = r->range;
            const std::atomic<bool> cancel{false};
            const overview::RuleCount c = overview::countRules(*r, cancel);
            ASSERT_TRUE(c.scan.complete);
            overview::takeRound(count, range, c);
            ASSERT_EQ(count.bins.rows(), count.line);
        }
        // The index becomes the list, with the bytes appended meanwhile; the strip takes the counts
        // and carries them on from the bin of the first line not counted.
        index.append(file, index.end(), static_cast<std::int64_t>(bytes.size()), platform::Encoding::Utf8, reached);
        RuleBins bins = count.bins;
        overview::CountRequest r = overview::resumeRequest(bins, index.index(), count.line);
        r.patterns = patterns;
        r.snapshot = index.snapshot(r.range.line);
        r.escapes = terminal::Escapes::Shown;
        r.splitBytes = 2000;
        const std::atomic<bool> cancel{false};
        const overview::RuleCount c = overview::countRules(r, cancel);
        ASSERT_TRUE(c.scan.complete);
        overview::takeCount(bins, c.bins, r.fromRow);
        EXPECT_EQ(countsOf(bins), reference(rulesByLine(index, patterns), rules));
    }
}

} // namespace
