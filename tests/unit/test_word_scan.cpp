// The one-pass scan of several highlight rules against searching each word of each rule by
// itself (the FileSearch per word the counts by rule took before): random log-like lines with
// the words in any case, at word boundaries and inside other words, in blocks of random sizes
// cut at line ends (and lines longer than a block read by themselves), LF and CR LF, UTF-8, the
// code page, UTF-16 in both byte orders, terminal escapes hidden and shown; then a table of the
// cases that are easy to get wrong, each with the rule it must give. The overview strip's rule
// lines, found in one pass, against searching the rules one after the other over a listed file,
// also where listed bytes are gone.
#include "TestFiles.h"
#include "lines/FileLines.h"
#include "lines/LineEnds.h"
#include "overview/RuleScan.h"
#include "platform/FileAccess.h"
#include "platform/Utf16.h"
#include "search/FileSearch.h"
#include "search/Matcher.h"
#include "search/WordScan.h"
#include "highlight/HighlightRules.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::Encoding;
using search::Pattern;

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A rule, and the patterns the per-word reference searches for it.
struct Rule {
    Pattern pattern;
    std::vector<Pattern> searched;
};

Rule words(const std::vector<const char*>& list, bool matchCase, bool before = true, bool after = true)
{
    Rule r;
    QString group;
    for (const char* w : list) {
        group += (group.isEmpty() ? "" : "|") + u(w);
        r.searched.push_back({u(before ? "\\b" : "") + u(w) + u(after ? "\\b" : ""), matchCase, true});
    }
    r.pattern = {u(before ? "\\b" : "") + "(?:" + group + ")" + u(after ? "\\b" : ""), matchCase, true};
    return r;
}

Rule other(const char* text, bool matchCase, bool regex)
{
    const Pattern p{u(text), matchCase, regex};
    return {p, {p}};
}

std::vector<Rule> defaultRules()
{
    std::vector<Rule> out;
    const std::vector<std::vector<const char*>> groups = {{"ERROR", "FATAL", "CRITICAL"}, {"WARN", "WARNING"}, {"DEBUG", "TRACE"}};
    const std::vector<highlight::HighlightRule> defaults = highlight::defaultHighlightRules();
    for (std::size_t i = 0; i < groups.size(); ++i) {
        out.push_back(words(groups[i], false));
        EXPECT_EQ(out.back().pattern, defaults[i].pattern); // the reference splits the rules the program has
    }
    EXPECT_EQ(defaults.size(), groups.size());
    return out;
}

// Rules of every shape: groups with and without boundaries, matching case, digits, underscores
// and spaces in the words, one-letter words, and rules that are not plain words between them.
std::vector<Rule> mixedRules()
{
    return {other("fail(ed|ure)", false, true),
            words({"Warn", "ERROR"}, true),
            words({"deb", "TRAC"}, false, false, false),
            other("request 7", false, false),
            words({"OUT OF MEMORY", "E1", "9", "disk"}, false),
            words({"_x", " ok"}, false, true, false),
            words({"x", "Q"}, true, false, true),
            words({"ERROR", "FATAL", "CRITICAL"}, false),
            other("\\bWARN", false, true)};
}

std::vector<Pattern> patternsOf(const std::vector<Rule>& rules)
{
    std::vector<Pattern> out;
    for (const Rule& r : rules)
        out.push_back(r.pattern);
    return out;
}

lines::ListSnapshot listingIn(Encoding encoding)
{
    lines::ListSnapshot s;
    s.encodings = {{0, encoding}};
    s.index = lines::LineIndex(0, encoding);
    return s;
}

using Hits = std::vector<std::pair<std::int64_t, int>>;

// Each word of each rule searched by itself; a line takes the first rule one of whose words
// matches it.
Hits perWord(const std::vector<Rule>& rules, Encoding encoding, terminal::Escapes escapes, const char* data,
             std::size_t size, std::int64_t firstLine, bool openEnd)
{
    Hits out;
    for (std::size_t r = 0; r < rules.size(); ++r)
        for (const Pattern& p : rules[r].searched) {
            search::FileSearch s(p, listingIn(encoding), {}, search::FileSearch::kBlock, escapes);
            std::vector<std::int64_t> lines;
            s.scanLines(data, size, firstLine, encoding, openEnd, lines);
            for (const std::int64_t line : lines)
                out.push_back({line, static_cast<int>(r)});
        }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
              out.end());
    return out;
}

Hits scanned(search::WordScan& scan, Encoding encoding, const char* data, std::size_t size, std::int64_t firstLine,
             bool openEnd)
{
    std::vector<search::WordScan::Hit> hits;
    EXPECT_EQ(scan.scanLines(data, size, firstLine, encoding, openEnd, hits), lines::LineEnds(encoding).count(data, 0, size));
    Hits out;
    for (const auto& h : hits)
        out.push_back({h.line, h.rule});
    return out;
}

std::string encoded(const QString& text, Encoding encoding)
{
    if (platform::isUtf16(encoding))
        return platform::encodeUtf16(text, encoding == Encoding::Utf16Be);
    return text.toStdString();
}

// Log-like text: the words in every case and cut short, with what may stand next to them (letters,
// digits, underscores, punctuation, letters beyond ASCII, the Kelvin sign and long s that fold
// to ASCII letters), escapes and escapes inside words, controls, LF and CR LF and lone CR, now
// and then a word just before, across or past the end of the part of a long line that is shown.
// In 8-bit text also bytes that are no UTF-8; in UTF-16 units that hold the bytes of a word, of
// an LF or of an ESC without being those characters, and a word's bytes across two units.
std::string randomLog(std::mt19937& random, Encoding encoding)
{
    static const std::vector<const char*> pieces = {
        "ERROR", "error", "Error", "ERRORS", "FATAL", "fatal", "CRITICAL", "Critical", "WARN", "warn", "WARNING",
        "Warning", "WARNINGS", "DEBUG", "debug", "TRACE", "trace", "Warn", "OUT OF MEMORY", "out of memory", "E1",
        "9", "_x", " ok", "x", "Q", "disk", "DISK", "dis", " dis\xE2\x84\xAA ", "failed", "FAILURE", "request 7", "ERRO", "WARNIN", "DEB", "TRAC", "err", "tra",
        "S", "s", "_", "-", " ", " ", " ", ":", "[", "]", ".", "0", "\t", "\xC3\xA9", "\xD0\x96", "\xE2\x84\xAA",
        "\xC5\xBF", "\xC4\xB0", "\xC4\xB1", "\n", "\n", "\n", "\r\n", "\r", "\x1b[31m", "\x1b[0m", "ER\x1b[0mROR",
        "WA\x1b[1mRN", "\x1b", "\x01", "\x7F", "2026-12-15 10:00:00.000 ", "request ", "handled "};
    static const std::vector<std::string> raw = {"\xE9", "\xC3", "\xFF", "\xE2\x82", std::string(1, '\0')};
    static const std::vector<QString> units = {
        QString(QChar(0x0145)),                  // the byte of E beside a byte that is not zero
        QString(QChar(0x4552)),                  // E and R in one unit
        QString(QChar(0x0A45)),                  // 0x0A inside a unit
        QString(QChar(0x1B45)),                  // 0x1B inside a unit
        QString(QChar(0xD800)),                  // a lone surrogate
        QString(QChar(0)),
        QString::fromUtf16(u"\u4541\u5200\u5200\u4F00\u5200\u2000"), // ERROR across units, little-endian
        QString::fromUtf16(u"\u5441\u5200\u4100\u4300\u2000"),        // TRAC across units, little-endian
        QString::fromUtf16(u"\u4100\u5400\u5200\u4100\u4320"),        // TRAC across units, big-endian
        QString::fromUtf16(u"\u0045\u0052\u0052\u004F\u0052\u0020")};
    const bool wide = platform::isUtf16(encoding);
    std::string bytes;
    const int n = static_cast<int>(random() % 400);
    for (int i = 0; i < n; ++i) {
        if (random() % 300 == 0) {
            // A word near the end of the shown part of a long line.
            const std::size_t unit = wide ? 2 : 1;
            const std::size_t fill = search::FileSearch::kShownBytes / unit - 8 + random() % 12;
            bytes += encoded(QString(static_cast<qsizetype>(fill), QLatin1Char('x')) + u(" ERROR "), encoding);
        }
        const unsigned kind = random() % 20;
        if (kind < 2 && !wide)
            bytes += raw[random() % raw.size()];
        else if (kind < 2)
            bytes += encoded(units[random() % units.size()], encoding);
        else
            bytes += encoded(u(pieces[random() % pieces.size()]), encoding);
    }
    return bytes;
}

// Hands text to the scan as the count by time does: blocks cut at their last line end, the open
// last line at the end of the text, a line longer than a block read by itself up to its shown part.
void expectSameAsPerWord(const std::vector<Rule>& rules, const std::string& bytes, Encoding encoding,
                         terminal::Escapes escapes, std::size_t block)
{
    search::WordScan scan(patternsOf(rules), listingIn(encoding), escapes);
    const lines::LineEnds ends(encoding);
    std::size_t pos = 0;
    std::int64_t line = 0;
    while (pos < bytes.size()) {
        const std::size_t want = std::min(block, bytes.size() - pos);
        const char* data = bytes.data() + pos;
        const std::size_t last = ends.findLast(data, want);
        const bool reachesEnd = pos + want == bytes.size();
        SCOPED_TRACE("at byte " + std::to_string(pos) + ", line " + std::to_string(line));
        if (last != lines::LineEnds::npos || reachesEnd) {
            const std::size_t take = last != lines::LineEnds::npos && !reachesEnd ? last + ends.width() : want;
            const bool openEnd = reachesEnd && !ends.endsWithOne(data, want);
            ASSERT_EQ(scanned(scan, encoding, data, take, line, openEnd),
                      perWord(rules, encoding, escapes, data, take, line, openEnd));
            line += ends.count(data, 0, take);
            pos += take;
            continue;
        }
        const std::size_t lf = ends.find(bytes.data(), pos, bytes.size());
        const std::size_t stop = lf != lines::LineEnds::npos ? lf : bytes.size();
        const std::string one = bytes.substr(pos, std::min(stop - pos, search::FileSearch::kShownBytes));
        const bool openEnd = lf == lines::LineEnds::npos;
        ASSERT_EQ(scanned(scan, encoding, one.data(), one.size(), line, openEnd),
                  perWord(rules, encoding, escapes, one.data(), one.size(), line, openEnd));
        ++line;
        pos = lf != lines::LineEnds::npos ? lf + ends.width() : bytes.size();
    }
}

TEST(WordScanProperty, GivesTheFirstRuleEachWordSearchedAloneGives)
{
    const std::vector<std::vector<Rule>> ruleSets = {defaultRules(), mixedRules()};
    const Encoding encodings[] = {Encoding::Utf8, Encoding::Ansi, Encoding::Utf16Le, Encoding::Utf16Be};
    std::mt19937 random(20261217);
    for (int round = 0; round < 240; ++round) {
        const Encoding encoding = encodings[round % 4];
        const std::string bytes = randomLog(random, encoding);
        const terminal::Escapes escapes = random() % 3 == 0 ? terminal::Escapes::Shown : terminal::Escapes::Hidden;
        const std::size_t block = std::vector<std::size_t>{1, 7, 64, 333, 4096, 1 << 20}[random() % 6] + random() % 3;
        for (std::size_t set = 0; set < ruleSets.size(); ++set) {
            SCOPED_TRACE("round " + std::to_string(round) + ", rules " + std::to_string(set) + ", encoding " +
                         std::to_string(static_cast<int>(encoding)) + ", block " + std::to_string(block) +
                         (escapes == terminal::Escapes::Shown ? ", escapes shown" : ""));
            expectSameAsPerWord(ruleSets[set], bytes, encoding, escapes, block);
        }
    }
}

struct Tricky {
    const char* name;
    const char* line; // UTF-8, without its line end
    int kind;         // with the default rules: 0 none, else the rule's index + 1
    terminal::Escapes escapes = terminal::Escapes::Hidden;
    int unit = 0;     // the bytes of a code unit the case is for (lengths in bytes); 0: any
};

void PrintTo(const Tricky& c, std::ostream* os)
{
    *os << c.name;
}

class WordScanCases : public ::testing::TestWithParam<Tricky> {};

// Each line alone and between other lines, ended by LF and by CR LF and as the open last line,
// in UTF-8 and UTF-16 of both byte orders: the rule the table says, as each word alone gives.
TEST_P(WordScanCases, GivesTheRuleOfTheWholeWords)
{
    const Tricky& c = GetParam();
    const std::vector<Rule> rules = defaultRules();
    for (const Encoding encoding : {Encoding::Utf8, Encoding::Utf16Le, Encoding::Utf16Be})
        for (const char* end : {"\n", "\r\n", ""}) {
            if (c.unit && c.unit != (platform::isUtf16(encoding) ? 2 : 1))
                continue;
            const QString line = u(c.line);
            const QString text = u("INFO first\n") + line + u(end) + (*end ? u("INFO last\n") : QString());
            const std::string bytes = encoded(text, encoding);
            SCOPED_TRACE(std::string("encoding ") + std::to_string(static_cast<int>(encoding)) +
                         (*end == 0 ? ", open last line" : *end == '\r' ? ", CR LF" : ", LF"));
            search::WordScan scan(patternsOf(rules), listingIn(encoding), c.escapes);
            const Hits expected = c.kind ? Hits{{1, c.kind - 1}} : Hits{};
            const bool openEnd = *end == 0;
            EXPECT_EQ(scanned(scan, encoding, bytes.data(), bytes.size(), 0, openEnd), expected);
            EXPECT_EQ(perWord(rules, encoding, c.escapes, bytes.data(), bytes.size(), 0, openEnd), expected);
        }
}

std::string longLine(std::size_t before, const char* word)
{
    return std::string(before, 'x') + word;
}

constexpr std::size_t kShown = search::FileSearch::kShownBytes;
const std::string kEndsTheShownPart = longLine(kShown - 6, " ERROR");
const std::string kCrossesTheShownPart = longLine(kShown - 5, " ERROR");
const std::string kPastTheShownPart = longLine(kShown + 10, " ERROR");
const std::string kEndsTheShownPartBeforeALetter = longLine(kShown - 6, " ERRORS");
const std::string kEndsTheShownPartWide = longLine(kShown / 2 - 6, " ERROR");
const std::string kCrossesTheShownPartWide = longLine(kShown / 2 - 5, " ERROR");
const std::string kEndsTheShownPartBeforeALetterWide = longLine(kShown / 2 - 6, " ERRORS");

INSTANTIATE_TEST_SUITE_P(
    Table, WordScanCases,
    ::testing::Values(
        Tricky{"alone", "ERROR", 1},
        Tricky{"lowerCase", "an error: disk", 1},
        Tricky{"mixedCase", "Fatal", 1},
        Tricky{"plural", "ERRORS", 0},
        Tricky{"letterBefore", "xERROR", 0},
        Tricky{"underscoreBefore", "_ERROR", 0},
        Tricky{"underscoreAfter", "ERROR_", 0},
        Tricky{"digitAfter", "ERROR9", 0},
        Tricky{"punctuationAround", "-ERROR- [WARN]", 1},
        Tricky{"longerWordOfTheSameRule", "WARNING", 2},
        Tricky{"neitherWordOfTheRule", "WARNINGS", 0},
        Tricky{"wordInsideThenAlone", "xWARN WARNING", 2},
        Tricky{"insideThenAWholeWordOfALaterRule", "ERRORS then DEBUG", 3},
        Tricky{"firstRuleWinsWhereverItStands", "debug ERROR", 1},
        Tricky{"accentedLetterBefore", "\xC3\xA9" "ERROR", 0},
        Tricky{"cyrillicLetterAfter", "ERROR\xD0\x96", 0},
        Tricky{"kelvinSignAfter", "TRACE\xE2\x84\xAA", 0},
        Tricky{"symbolAfter", "TRACE\xE2\x98\xBA", 3},
        Tricky{"accentedAfterOneThenAnotherWhole", "ERROR\xC3\xA9 FATAL", 1},
        Tricky{"tabBefore", "\tDEBUG", 3},
        Tricky{"controlBefore", "\x01" "DEBUG", 3},
        Tricky{"loneCrAfter", "TRACE\rx", 3},
        Tricky{"escapeInsideWord", "ER\x1b[0mROR", 1},
        Tricky{"escapeInsideWordShown", "ER\x1b[0mROR", 0, terminal::Escapes::Shown},
        Tricky{"colouredWord", "\x1b[31mERROR\x1b[0m", 1},
        Tricky{"colouredWordShown", "\x1b[31mERROR\x1b[0m", 0, terminal::Escapes::Shown},
        Tricky{"endsTheShownPart", kEndsTheShownPart.c_str(), 1, terminal::Escapes::Hidden, 1},
        Tricky{"crossesTheShownPart", kCrossesTheShownPart.c_str(), 0, terminal::Escapes::Hidden, 1},
        Tricky{"pastTheShownPart", kPastTheShownPart.c_str(), 0},
        Tricky{"endsTheShownPartBeforeALetter", kEndsTheShownPartBeforeALetter.c_str(), 1, terminal::Escapes::Hidden, 1},
        Tricky{"endsTheShownPartBeforeALetterInUtf16", kEndsTheShownPartBeforeALetterWide.c_str(), 1,
               terminal::Escapes::Hidden, 2},
        Tricky{"endsTheShownPartInUtf16", kEndsTheShownPartWide.c_str(), 1, terminal::Escapes::Hidden, 2},
        Tricky{"crossesTheShownPartInUtf16", kCrossesTheShownPartWide.c_str(), 0, terminal::Escapes::Hidden, 2}),
    [](const auto& row) { return std::string(row.param.name); });

// The strip's rule lines as they were found before: each usable rule searched over the stretch
// by itself, a line going to the first rule that found it.
std::vector<std::vector<std::int64_t>> rulesOneByOne(const std::vector<Pattern>& patterns, const lines::ListSnapshot& snapshot,
                                                     const search::SearchRange& range, terminal::Escapes escapes,
                                                     std::size_t block, std::int64_t& tailOffset, std::int64_t& tailLine)
{
    std::vector<std::vector<std::int64_t>> out(patterns.size());
    std::vector<std::int64_t> taken;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        if (!search::Matcher(patterns[i]).usable())
            continue;
        std::vector<std::int64_t> found;
        search::FileSearch search(patterns[i], snapshot, {range}, block, escapes);
        const std::atomic<bool> cancel{false};
        const auto o = search.run(cancel, [&](search::FileSearch::Progress&& p) {
            found.insert(found.end(), p.lines.begin(), p.lines.end());
        });
        EXPECT_TRUE(o.complete);
        tailOffset = o.tailOffset;
        tailLine = o.tailLine;
        std::set_difference(found.begin(), found.end(), taken.begin(), taken.end(), std::back_inserter(out[i]));
        std::vector<std::int64_t> merged;
        std::merge(taken.begin(), taken.end(), out[i].begin(), out[i].end(), std::back_inserter(merged));
        taken.swap(merged);
    }
    return out;
}

TEST(OverviewRuleScanProperty, FindsEachRulesLinesAsSearchingTheRulesOneByOne)
{
    // The strip's rules in the window, and rules of every shape (most lines match one of those).
    std::vector<Pattern> few = patternsOf(defaultRules());
    few.push_back({u("[worker-3]"), true, false});
    std::vector<Pattern> many = few;
    many.push_back({}); // an empty rule, left out
    for (const Pattern& p : patternsOf(mixedRules()))
        many.push_back(p);
    many.push_back({u("no longer"), false, false}); // the mark of a line that is gone
    std::mt19937 random(20261218);
    for (int round = 0; round < 80; ++round) {
        const std::vector<Pattern>& patterns = round % 2 ? many : few;
        const Encoding encoding = std::vector<Encoding>{Encoding::Utf8, Encoding::Ansi, Encoding::Utf16Le,
                                                        Encoding::Utf16Be}[random() % 4];
        const std::string bytes = randomLog(random, encoding);
        TestFolder folder;
        const std::string path = folder.write("log", bytes);
        lines::FileLines list;
        const bool keepLittle = random() % 3 == 0;
        if (keepLittle)
            list.setKeptBytes(random() % 4096);
        {
            const platform::ReadOnlyFile file(path);
            std::int64_t reached = 0;
            // 8-bit text listed in pieces of either encoding.
            for (std::size_t at = 0; at < bytes.size();) {
                const std::size_t to = platform::isUtf16(encoding) ? bytes.size() : std::min(bytes.size(), at + 1 + random() % 3000);
                const Encoding e = platform::isUtf16(encoding) ? encoding : random() % 2 ? Encoding::Utf8 : Encoding::Ansi;
                list.append(file, static_cast<std::int64_t>(at), static_cast<std::int64_t>(to), e, reached);
                at = to;
            }
        }
        if (keepLittle && !bytes.empty()) // the log rewritten: what the list did not keep is gone
            folder.write("log", std::string(bytes.size() / 2, '#') + bytes.substr(bytes.size() / 2));
        const terminal::Escapes escapes = random() % 3 == 0 ? terminal::Escapes::Shown : terminal::Escapes::Hidden;
        const std::size_t block = std::vector<std::size_t>{7, 64, 333, 4096, 1 << 20}[random() % 5];
        const std::int64_t from = list.lineCount() ? static_cast<std::int64_t>(random() % list.lineCount()) : 0;
        const lines::ListSnapshot snapshot = list.snapshot(from);
        const std::int64_t start = from < list.lineCount() ? list.span(from).value().start : list.end();
        const search::SearchRange range{start, from, list.end()};
        SCOPED_TRACE("round " + std::to_string(round) + ", encoding " + std::to_string(static_cast<int>(encoding)) +
                     ", block " + std::to_string(block) + ", from line " + std::to_string(from) +
                     (keepLittle ? ", bytes gone" : ""));
        std::int64_t tailOffset = -1, tailLine = -1;
        const auto expected = rulesOneByOne(patterns, snapshot, range, escapes, block, tailOffset, tailLine);
        std::vector<std::vector<std::int64_t>> found(patterns.size());
        std::int64_t previous = -1;
        const std::atomic<bool> cancel{false};
        const overview::RuleScanOutcome o = overview::scanRules(
            patterns, snapshot, range, escapes, cancel,
            [&](std::int64_t line, int rule) {
                EXPECT_GT(line, previous); // in order, each line once
                previous = line;
                ASSERT_TRUE(search::Matcher(patterns[static_cast<std::size_t>(rule)]).usable());
                found[static_cast<std::size_t>(rule)].push_back(line);
            },
            block);
        ASSERT_TRUE(o.complete);
        EXPECT_EQ(o.tailOffset, tailOffset);
        EXPECT_EQ(o.tailLine, tailLine);
        for (std::size_t i = 0; i < patterns.size(); ++i)
            ASSERT_EQ(found[i], expected[i]) << "rule " << i << " " << patterns[i].text.toStdString();
    }
}

} // namespace
