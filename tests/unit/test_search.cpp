/*
 * Checks text search at three levels: a pattern matched on one line, the literal text a regex can
 * be prefiltered by, and a whole file searched in blocks. Tables fix the expected results for
 * small cases, while seeded random files and patterns look for disagreements beyond them. For file
 * searches, `Listed` writes the bytes to disk, lists them in pieces with their encodings and takes
 * a snapshot. It then offers the block search, the highlighter and a slow line-by-line matcher as
 * separate routes to the same line numbers. Those routes must agree whatever the block size, the
 * starting line or the way escapes are shown.
 */
#include "lines/FileLines.h"
#include "platform/FileAccess.h"
#include "search/FileSearch.h"
#include "search/LineSet.h"
#include "search/Matcher.h"
#include "search/RequiredLiteral.h"
#include "search/ShownText.h"
#include "tools/FindHighlights.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace {

using platform::Encoding;
using search::Pattern;

// Decodes up to the terminating NUL, so text that goes through here cannot hold a NUL itself.
// Patterns that look for one use its visible symbol, U+2400, instead.
QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// --- the matcher on one line of shown text ----------------------------------------------------

struct MatchCase {
    // Becomes part of the gtest test name, which allows letters, digits and underscores only and
    // must be unique within its table.
    const char* name;
    // Filled in the order text, match case, regex: `{u("^req"), true, true}` is a case-sensitive
    // regular expression.
    Pattern pattern;
    const char* line; // UTF-8
    // Counted in QString units, not in the UTF-8 bytes of `line`: in "запрос: ошибка диска" the
    // match starts at 8, though 14 bytes come before it.
    int start;        // -1: no match
    int length;
};

class MatcherCases : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatcherCases, FindsTheFirstMatch)
{
    const MatchCase& c = GetParam();
    const search::Matcher matcher(c.pattern);
    // Without this stop, a pattern that fails to compile would match nothing and still satisfy the
    // rows that expect -1.
    ASSERT_TRUE(matcher.error().isEmpty()) << matcher.error().toStdString();
    const search::MatchSpan m = matcher.find(u(c.line));
    EXPECT_EQ(m.start, c.start);
    // Rows without a match carry a filler length of 0, so the length is compared only where a
    // match is expected.
    if (c.start >= 0) {
        EXPECT_EQ(m.length, c.length);
    }
}

// Empty matches do not count as matches. With `x*` on "abxxc" the empty ones at 0 and 1 are passed
// over and "xx" at 2 is the result. With `x*|b` on "ab" the first branch matches empty at 1, yet
// "b" at that same position must still be found, so moving one character on after an empty match
// would lose it.
INSTANTIATE_TEST_SUITE_P(
    Table, MatcherCases,
    ::testing::Values(
        MatchCase{"literal", {u("handled"), true, false}, "request 7 handled in 3 ms", 10, 7},
        MatchCase{"literalCaseMatters", {u("Handled"), true, false}, "request 7 handled", -1, 0},
        MatchCase{"literalFoldsAscii", {u("HANDLED"), false, false}, "request 7 handled", 10, 7},
        MatchCase{"foldsCyrillic", {u("ОШИБКА"), false, false}, "запрос: ошибка диска", 8, 6},
        MatchCase{"foldsGreek", {u("σφάλμα"), false, false}, "ΣΦΆΛΜΑ δίσκου", 0, 6},
        MatchCase{"foldsAccentedLatin", {u("ÉCHEC"), false, false}, "l'échec du disque", 2, 5},
        MatchCase{"kelvinSignFoldsToK", {u("5k"), false, false}, "at 5\u212a now", 3, 2},
        MatchCase{"regexDigitsCounted", {u("in 9[0-9]{2} ms"), true, false}, "handled in 987 ms", -1, 0},
        MatchCase{"regexClassRepeat", {u("in 9[0-9]{2} ms"), true, true}, "handled in 987 ms", 8, 9},
        MatchCase{"regexAnchorStart", {u("^req"), true, true}, "a request", -1, 0},
        MatchCase{"regexAnchorLineStart", {u("^req"), true, true}, "request", 0, 3},
        MatchCase{"regexAnchorEnd", {u("ms$"), true, true}, "3 ms", 2, 2},
        MatchCase{"regexWordBoundary", {u("\\bcat\\b"), true, true}, "concat cat", 7, 3},
        MatchCase{"regexAlternation", {u("warn|error"), true, true}, "an error", 3, 5},
        MatchCase{"regexUnicodeDigit", {u("\\d+"), true, true}, "n=٤٢", 2, 2},
        MatchCase{"regexCaseless", {u("привет"), false, true}, "ПРИВЕТ мир", 0, 6},
        MatchCase{"regexEmptyMatchesSkipped", {u("x*"), true, true}, "abxxc", 2, 2},
        MatchCase{"regexEmptyBranchFirst", {u("x*|b"), true, true}, "ab", 1, 1},
        MatchCase{"regexOnlyEmptyMatches", {u("^"), true, true}, "abc", -1, 0},
        MatchCase{"controlSymbol", {u("a\u2400b"), true, false}, "a\u2400b", 0, 3},
        MatchCase{"rawControlNeverShown", {u("a\x01"), true, false}, "a\u2401", -1, 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Matcher, InvalidRegexGivesItsErrorAndMatchesNothing)
{
    const search::Matcher matcher({u("handled (in"), true, true});
    EXPECT_FALSE(matcher.error().isEmpty());
    EXPECT_FALSE(matcher.usable());
    // The line is the pattern's own text, so falling back to a literal search after the compile
    // error would be noticed here.
    EXPECT_FALSE(matcher.matches(u("handled (in")));
}

TEST(Matcher, EmptyPatternSearchesNothing)
{
    const search::Matcher matcher({QString(), false, false});
    EXPECT_TRUE(matcher.isEmpty());
    // An empty string is contained in any text, so without a special case an empty pattern would
    // hit each line.
    EXPECT_FALSE(matcher.matches(u("anything")));
}

TEST(Matcher, FindsLaterAndEarlierMatchesInALine)
{
    const search::Matcher matcher({u("ab"), true, false});
    // The matches start at 0, 3 and 6. Searching from 1 skips the first one and gives 3.
    EXPECT_EQ(matcher.find(u("ab ab ab"), 1).start, 3);
    // The limit is exclusive: the match that starts at 6 is not before 6, so the answer is 3. With
    // a limit of 0 nothing can come before it.
    EXPECT_EQ(matcher.findLastBefore(u("ab ab ab"), 6).start, 3);
    EXPECT_FALSE(matcher.findLastBefore(u("ab ab ab"), 0).found());
}

// --- the literal a regex requires --------------------------------------------------------------

struct LiteralCase {
    const char* regex;
    const char* literal;
    // True when the literal was taken under an inline `(?i)`, so a search for it has to ignore
    // case even if the pattern as a whole matches case.
    bool caseless = false;
};

class RequiredLiteralCases : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(RequiredLiteralCases, IsInEveryMatch)
{
    // Guards the table itself: text required by "every match" means nothing for an expression that
    // does not compile.
    ASSERT_TRUE(QRegularExpression(u(GetParam().regex)).isValid());
    const search::RequiredLiteral found = search::requiredLiteral(u(GetParam().regex));
    EXPECT_EQ(found.text.toStdString(), GetParam().literal);
    EXPECT_EQ(found.caseless, GetParam().caseless);
}

// A literal that is too short only filters less, but one that a match can lack would lose lines.
// In `colou?r` the optional u splits the text into "colo" and "r", and the longer run is taken. In
// `ab+c` the b may repeat, so "abc" is not certain and the run ends at "ab". Runs of equal length
// go to the first, as in `ab\Kcd`. A top-level alternation such as `a|bcd` gives nothing, because
// neither branch has to be present.
INSTANTIATE_TEST_SUITE_P(
    Table, RequiredLiteralCases,
    ::testing::Values(
        LiteralCase{"handled in 9[0-9][0-9] ms", "handled in 9"}, LiteralCase{"colou?r", "colo"},
        LiteralCase{"ab+c", "ab"}, LiteralCase{"x{0,3}yz", "yz"}, LiteralCase{"ab{2}cd", "ab"},
        LiteralCase{"a|bcd", ""}, LiteralCase{"\\d+ items", " items"}, LiteralCase{"a\\.b\\wcd", "a.b"},
        LiteralCase{"[abc]def(gh|ij)k", "def"}, LiteralCase{"^\\s*$", ""}, LiteralCase{"a{b", "a{b"},
        LiteralCase{"zz.*?longer", "longer"},
        // Escapes with arguments: the arguments are no literal text.
        LiteralCase{"\\p{Lu}", ""}, LiteralCase{"\\p{Cyrillic}+", ""}, LiteralCase{"\\pLabc", "abc"},
        LiteralCase{"\\P{Ll}xy", "xy"}, LiteralCase{"\\g{1}ab(x)", "ab"}, LiteralCase{"(?<n>a)\\k<n>bc", "bc"},
        LiteralCase{"(a)\\1bc", "bc"}, LiteralCase{"\\12345", ""},
        // Character escapes count as their characters; an octal that may be a back reference does not.
        LiteralCase{"\\x41BC", "ABC"}, LiteralCase{"\\101BC", "BC"}, LiteralCase{"\\o{101}BC", "ABC"},
        LiteralCase{"\\N{U+41}BC", "ABC"}, LiteralCase{"\\x{263a}", "\u263a"}, LiteralCase{"\\x{1F600}!", "\U0001F600!"},
        LiteralCase{"\\cIhere", "\there"}, LiteralCase{"ab\\x41?c", "ab"},
        LiteralCase{"\\Qa.b*\\E+", "a.b*"}, LiteralCase{"\\Qa(|\\Ex", "a(|x"}, LiteralCase{"\\Qab\\E?c", "a"},
        // Classes, with a ']' first and escapes inside.
        LiteralCase{"[]abc]def", "def"}, LiteralCase{"[^]x]yz", "yz"}, LiteralCase{"[\\]]ab", "ab"},
        LiteralCase{"[[:alpha:]]+ok", "ok"}, LiteralCase{"[\\Q]\\E]ab", "ab"}, LiteralCase{"[\\E]]x", "x"},
        LiteralCase{"[\\c]]xy", "xy"}, LiteralCase{"[[:x]ab:]cd", "ab:]cd"},
        // Inline options, comments and extended mode.
        LiteralCase{"(?i)abc", "abc", true}, LiteralCase{"a(?i)bcd", "bcd", true}, LiteralCase{"(?i:ab)cde", "cde"},
        LiteralCase{"(?i)ab(?-i)cde", "cde"}, LiteralCase{"abc(?#note)?de", "ab"}, LiteralCase{"(?x)abc ?d", "ab"},
        LiteralCase{"(?x)ab # c d e f", "ab"}, LiteralCase{"(?x:a b)cd", "cd"}, LiteralCase{"(?x)a\\ bc", "a bc"},
        // Groups, lookarounds, \K and verbs.
        LiteralCase{"(?=abc)de", "de"}, LiteralCase{"(?<!xyz)ab", "ab"}, LiteralCase{"ab\\Kcd", "ab"},
        LiteralCase{"(a|b)cd|e", ""}, LiteralCase{"a(*ACCEPT)bc", ""}, LiteralCase{"(?C1)ab", ""},
        LiteralCase{"(a)?(?(1)b|c)de", "de"}, LiteralCase{"x(?R)?yz", "yz"}));

// --- the result set ------------------------------------------------------------------------------

TEST(LineSet, KeepsLinesInOrderAcrossChunksAndErasesATail)
{
    search::LineSet set;
    // The third and fourth values are the last number that fits 32 bits and the one after it, so a
    // set that cut line numbers to 32 bits would return wrong values or a wrong order.
    const std::vector<std::int64_t> lines = {0, 5, 4'294'967'295LL, 4'294'967'296LL, 9'000'000'000LL, 9'000'000'001LL};
    for (std::int64_t l : lines)
        set.append(l);
    ASSERT_EQ(set.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(set.at(i), lines[i]);
    // Gives the index of the first line not below the argument: 6 falls between 5 (index 1) and
    // 4,294,967,295 (index 2). Past the last line the result is the size, as the third check
    // shows.
    EXPECT_EQ(set.lowerBound(6), 2u);
    EXPECT_EQ(set.lowerBound(5'000'000'000LL), 4u);
    EXPECT_EQ(set.lowerBound(10'000'000'000LL), lines.size());
    set.eraseFrom(4'294'967'296LL);
    EXPECT_EQ(set.size(), 3u);
    EXPECT_EQ(set.back(), 4'294'967'295LL);
}

TEST(LineSet, AMillionLinesTakeAtMostEightBytesEach)
{
    search::LineSet set;
    // Steps of ten keep the lines from being consecutive, so storing runs of neighbours would not
    // be enough to stay under the limit. The limit is 1,000,000 lines times 8 bytes.
    for (std::int64_t i = 0; i < 1'000'000; ++i)
        set.append(i * 10);
    EXPECT_LE(set.memoryBytes(), 8'000'000u);
}

// --- searching a file --------------------------------------------------------------------------

// Lists a file as the list does (in the given pieces and encodings) and takes its snapshot.
struct Listed {
    TestFolder folder;
    std::string path;
    lines::FileLines lines;
    // Taken after the last piece was appended, and passed to each search. A test may alter it, for
    // example its file identity, without touching `lines` or the file.
    lines::ListSnapshot snapshot;
    // Not used while listing, so a test can set it after construction, but it must do so before
    // searching. `search` and `shown` both read it, which keeps the fast and the slow route in the
    // same mode.
    terminal::Escapes escapes = terminal::Escapes::Hidden;

    // Pieces are laid end to end from byte 0. Their sizes must add up to at least the file size,
    // or the rest stays unlisted.
    Listed(const std::string& bytes, const std::vector<std::pair<std::size_t, Encoding>>& pieces)
    {
        path = folder.write("log", bytes);
        const platform::ReadOnlyFile file(path);
        std::size_t at = 0;
        for (const auto& [size, encoding] : pieces) {
            // A last piece may ask for more than is left. For instance {14, Ansi} followed by
            // {bytes.size(), Utf8} lists 0 to 14 and then 14 to the end.
            const std::size_t to = std::min(bytes.size(), at + size);
            std::int64_t reached = 0;
            lines.append(file, static_cast<std::int64_t>(at), static_cast<std::int64_t>(to), encoding, reached);
            at = to;
        }
        snapshot = lines.snapshot();
    }

    // The lines the search finds, searching from line `from` to the end and then from the top.
    std::vector<std::int64_t> search(const Pattern& pattern, std::size_t block, std::int64_t from = 0)
    {
        std::vector<search::SearchRange> ranges;
        // A range is a start byte, the number of the line starting there, and an end byte. When
        // there is no line `from`, as in an empty file, the start is the end of the listed bytes
        // and the range is empty.
        const std::int64_t start = from < lines.lineCount() ? lines.span(from).value().start : lines.end();
        ranges.push_back({start, from, lines.end()});
        if (from > 0)
            ranges.push_back({lines.first(), 0, start});
        search::FileSearch s(pattern, snapshot, ranges, block, escapes);
        std::vector<std::int64_t> after;
        std::vector<std::int64_t> before;
        std::atomic<bool> cancel{false};
        const search::FileSearch::Outcome outcome = s.run(cancel, [&](search::FileSearch::Progress&& p) {
            // `p.range` is the index into `ranges`: 0 is the part from `from` to the end, 1 is the
            // part from the top.
            auto& out = p.range == 0 ? after : before;
            out.insert(out.end(), p.lines.begin(), p.lines.end());
        });
        // The ASSERT macros return without a value and so cannot be used in a function that
        // returns one.
        EXPECT_TRUE(outcome.complete) << outcome.error.toStdString();
        // The lines from the top were found last but have the lower numbers, so they go first.
        // With hits on 0 and 2 and a start at 2, `after` is {2}, `before` is {0}, and the result
        // is {0, 2}, the order `reference` gives.
        before.insert(before.end(), after.begin(), after.end());
        return before;
    }

    // The lines the find marks are painted on: the highlights match the text as the list shows it.
    std::vector<std::int64_t> marked(const Pattern& pattern)
    {
        // Declared before the highlights, which are given its address, so that it is destroyed
        // after them.
        const search::Matcher matcher(pattern);
        tools::FindHighlights highlights;
        highlights.setMatcher(&matcher);
        std::vector<std::int64_t> out;
        for (std::int64_t i = 0; i < lines.lineCount(); ++i) {
            // Fresh for each line, so that marks from an earlier line cannot make this one count.
            std::vector<textlist::MarkedSpan> marks;
            highlights.marksOn(i, shown(i), marks);
            if (!marks.empty())
                out.push_back(i);
        }
        return out;
    }

    // A line's text as the list shows it, escapes left out (when hidden) by a plain expression of
    // the forms: CSI (also cut off at the end), strings ending in BEL or ESC \, character sets.
    QString shown(std::int64_t line)
    {
        // Read with the search's own length limit, so text past the shown part of a long line is
        // missing here as well.
        QString text = lines.lineText(line, search::FileSearch::kShownBytes).text;
        static const QRegularExpression sequence(QStringLiteral("\x1b\\[[0-?]*[ -/]*(?:[@-~]|$)"
                                                                "|\x1b[\\]PX^_][^\x07\x1b]*(?:\x07|\x1b\\\\)"
                                                                "|\x1b[ -/]+(?:[0-~]|$)|\x1b$"));
        // Has to come before the controls are made visible: that step turns ESC into the symbol
        // U+241B, which the expression above would no longer recognise.
        if (escapes == terminal::Escapes::Hidden)
            text.remove(sequence);
        return search::withVisibleControls(text);
    }

    // The slow reference: every line's text as the list shows it, matched one by one.
    std::vector<std::int64_t> reference(const Pattern& pattern)
    {
        std::vector<std::int64_t> out;
        // Unicode properties let `\d` and `\w` cover characters outside ASCII, as the matcher
        // table expects for Arabic digits. The object is built for literal patterns too, but is
        // used only when `pattern.regex` is set.
        const QRegularExpression regex(pattern.text, QRegularExpression::UseUnicodePropertiesOption |
                                                         (pattern.matchCase ? QRegularExpression::NoPatternOption
                                                                            : QRegularExpression::CaseInsensitiveOption));
        // Folds one code point to one code point, so the Kelvin sign becomes k and long s becomes
        // s. Going through UTF-32 keeps surrogate pairs whole.
        const auto fold = [](const QString& s) {
            std::u32string f;
            for (char32_t c : s.toStdU32String())
                f.push_back(QChar::toCaseFolded(c));
            return f;
        };
        for (std::int64_t i = 0; i < lines.lineCount(); ++i) {
            const QString text = shown(i);
            bool hit = false;
            if (pattern.regex) {
                // Goes on past empty matches until one has a length, the same rule the matcher
                // follows. A pattern such as `^` therefore hits no line.
                for (auto it = regex.globalMatch(text); it.hasNext() && !hit;)
                    hit = it.next().capturedLength() > 0;
            } else if (pattern.matchCase) {
                hit = text.contains(pattern.text);
            } else {
                hit = fold(text).find(fold(pattern.text)) != std::u32string::npos;
            }
            if (hit)
                out.push_back(i);
        }
        return out;
    }
};

struct FileCase {
    const char* name;
    // A std::string because the bytes may include NUL. Such a row has to give the length, as in
    // `std::string("x\0y\n", 4)`, or the text would end at the NUL.
    std::string bytes;
    Pattern pattern;
    // Zero-based line numbers in rising order.
    std::vector<std::int64_t> lines;
    Encoding encoding = Encoding::Utf8;
    terminal::Escapes escapes = terminal::Escapes::Hidden;
};

class FileSearchCases : public ::testing::TestWithParam<FileCase> {};

// Each case runs with blocks of every size from tiny to the real one, so matches fall on block
// boundaries and multibyte characters are split between reads.
TEST_P(FileSearchCases, FindsTheMatchingLines)
{
    const FileCase& c = GetParam();
    Listed listed(c.bytes, {{c.bytes.size(), c.encoding}});
    // Set before the first search below, as both the search and the reference depend on it.
    listed.escapes = c.escapes;
    for (std::size_t block : {1u, 2u, 3u, 5u, 8u, 13u, 64u, 1000u, 1u << 20}) {
        SCOPED_TRACE("block " + std::to_string(block));
        EXPECT_EQ(listed.search(c.pattern, block), c.lines);
        // The reference is held to the table too, so that a mistake in it shows up here and not as
        // a false agreement in the random tests.
        EXPECT_EQ(listed.reference(c.pattern), c.lines);
    }
}

// Longer than the part of a line that is shown, so text placed after it must not be found.
const std::string kLong(20000, 'x');

INSTANTIATE_TEST_SUITE_P(
    Table, FileSearchCases,
    ::testing::Values(
        FileCase{"literalPerLine", "a cat\nno\ncatalog\n", {u("cat"), true, false}, {0, 2}},
        FileCase{"neverAcrossLines", "ca\nt\n", {u("ca"), true, false}, {0}},
        FileCase{"crlfAndLoneCr", "a\r\nb\rc\r\nd\r", {u("b\u240dc"), true, false}, {1}},
        FileCase{"crBeforeLfIsNotText", "ab\r\n", {u("b\u240d"), true, false}, {}},
        FileCase{"nulShownAsSymbol", std::string("x\0y\n", 4), {u("x\u2400y"), true, false}, {0}},
        FileCase{"tabStaysATab", "a\tb\n", {u("a\tb"), true, false}, {0}},
        FileCase{"invalidUtf8IsReplacement", "ok\xC3(\n\xE2\x82\n", {u("\uFFFD("), true, false}, {0}},
        FileCase{"multibyteSplitByReads", "-- привет мир --\n", {u("привет"), true, false}, {0}},
        FileCase{"caselessCyrillic", "ПРИВЕТ\nпока\n", {u("привет"), false, false}, {0}},
        FileCase{"caselessAsciiAndKelvin", "5 K\n5 k\n5 \xE2\x84\xAA\n", {u("5 k"), false, false}, {0, 1, 2}},
        FileCase{"regexWithLiteral", "handled in 950 ms\nhandled in 850 ms\n", {u("handled in 9[0-9][0-9] ms"), true, true}, {0}},
        FileCase{"regexAnchorsPerLine", "x ms\nms x\n", {u("^ms"), true, true}, {1}},
        FileCase{"regexNoLiteral", "12\nab\n3\n", {u("^\\d+$"), true, true}, {0, 2}},
        FileCase{"openLastLine", "a\nlast cat", {u("cat"), true, false}, {1}},
        FileCase{"openLastLineDropsUnfinishedChar", "a\nb\xD0", {u("b\uFFFD"), true, false}, {}},
        FileCase{"shownPartOnly", "x" + kLong + "needle\nneedle\n", {u("needle"), true, false}, {1}},
        FileCase{"longLineStartMatches", "needle" + kLong + "\nb\nneedle", {u("needle"), true, false}, {0, 2}},
        FileCase{"ansiCodePage", "caf\xE9\nCAF\xC9\n", {u("café"), false, false}, {0, 1}, Encoding::Ansi},
        FileCase{"ansiLiteral", "caf\xE9\nCAF\xC9\n", {u("CAFÉ"), true, false}, {1}, Encoding::Ansi},
        // Coloured lines are matched as they show: without their escapes, whatever the bytes hold.
        FileCase{"escapeSplitsALiteral", "ER\x1b[0mROR\nERROR\nER\nROR\nE\x1b[1;31mRR\x1b]0;x\x07OR\n",
                 {u("error"), false, false}, {0, 1, 4}},
        FileCase{"escapeSplitsARegexLiteral", "ER\x1b[0mROR 42\nERROR x\n", {u("ERROR \\d+"), true, true}, {0}},
        FileCase{"escapeBytesAreNoText", "\x1b[31mred\x1b[0m\nplain 31m\n", {u("31m"), true, false}, {1}},
        FileCase{"escapeBetweenTheBytesOfACharacter", "\xC3\x1b[0m\xA9\n\xC3\xA9\x1b[0m\n", {u("é"), true, false}, {1}},
        FileCase{"escapeInTheOpenLastLine", "a\nER\x1b[0mROR", {u("ERROR"), true, false}, {1}},
        FileCase{"escapeCutAtTheShownLength", std::string(16 * 1024 - 3, 'x') + "\x1b[31mERROR\n\x1b[31mERROR\n",
                 {u("ERROR"), true, false}, {1}},
        FileCase{"escapesShownAsSymbols", "ER\x1b[0mROR\n\x1b[31mred\n", {u("\u241b[31m"), true, false}, {1},
                 Encoding::Utf8, terminal::Escapes::Shown},
        FileCase{"escapesShownSplitNothing", "ER\x1b[0mROR\n", {u("ERROR"), true, false}, {}, Encoding::Utf8,
                 terminal::Escapes::Shown},
        FileCase{"ansiColoured", "caf\x1b[1m\xE9\n", {u("CAFÉ"), false, false}, {0}, Encoding::Ansi}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FileSearch, LinesKeepTheEncodingTheyWereListedWith)
{
    // The first part is listed as ANSI (1252 here: E9 is é), the rest, from mid-line, as UTF-8:
    // the line that started in ANSI stays ANSI.
    const std::string bytes = "caf\xE9\nsecond caf\xE9 and caf\xC3\xA9\nthird caf\xC3\xA9\n";
    Listed listed(bytes, {{14, Encoding::Ansi}, {bytes.size(), Encoding::Utf8}});
    const Pattern pattern{u("café"), true, false};
    // Spelled out once, so that the loop below compares the search with a reference already known
    // to be right for this file.
    EXPECT_EQ(listed.reference(pattern), (std::vector<std::int64_t>{0, 1, 2}));
    for (std::size_t block : {3u, 16u, 1u << 20})
        EXPECT_EQ(listed.search(pattern, block), listed.reference(pattern));
}

TEST(FileSearch, StopsAtOnceWhenCancelledAndWhenTheFileWasReplaced)
{
    Listed listed("a\nb\n", {{4, Encoding::Utf8}});
    search::FileSearch s({u("a"), true, false}, listed.snapshot, {{0, 0, 4}}, 1);
    std::atomic<bool> cancel{true};
    int reports = 0;
    EXPECT_FALSE(s.run(cancel, [&](auto&&) { ++reports; }).complete);
    EXPECT_EQ(reports, 0);

    // Only the identity in the snapshot changes. The file on disk keeps its bytes, so nothing but
    // the comparison of identities can stop the second search.
    listed.snapshot.identity.inode += 1;
    search::FileSearch other({u("a"), true, false}, listed.snapshot, {{0, 0, 4}});
    // Cleared so that the incomplete result below cannot come from cancelling. The error text is
    // what tells a replaced file from a stopped search.
    cancel = false;
    const auto outcome = other.run(cancel, [&](auto&&) { ++reports; });
    EXPECT_FALSE(outcome.complete);
    EXPECT_FALSE(outcome.error.isEmpty());
}

TEST(FileSearch, ReportsWhereTheOpenLastLineStarts)
{
    Listed listed("one\ntwo\nthr", {{11, Encoding::Utf8}});
    // Blocks of 3 bytes end at 3, 6, 9 and 11, so the start of the open line falls inside a block
    // and must be worked out from the last line break.
    search::FileSearch s({u("o"), true, false}, listed.snapshot, {{0, 0, 11}}, 3);
    std::atomic<bool> cancel{false};
    const auto outcome = s.run(cancel, [](auto&&) {});
    EXPECT_EQ(outcome.tailOffset, 8);
    EXPECT_EQ(outcome.tailLine, 2);
}

// --- regular expressions: the prefilter against matching every line ------------------------------

struct RegexCase {
    const char* name;
    const char* regex;
    bool matchCase;
    std::vector<std::int64_t> lines;
};

class RegexSearchCases : public ::testing::TestWithParam<RegexCase> {};

// The lines hold the text of the escapes themselves ({Lu}, x41BC) as a bait for a wrong literal.
TEST_P(RegexSearchCases, FindsAndMarksWhatMatchingEveryLineFinds)
{
    // Eleven lines, numbered 0 to 10. The last has no line break, so these patterns also run
    // against an open line.
    const std::string bytes = "ABC at start\n"
                              "abc lower\n"
                              "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\x9C\xD0\xB8\xD1\x80\n" // Привет, Мир
                              "only {Lu} and x41BC here\n"
                              "smile \xE2\x98\xBA now\n" // ☺
                              "tab\there\n"
                              "a.b and [x]\n"
                              "all lower case\n"
                              "\xD0\x96\xD0\x96\xD0\x96\n" // ЖЖЖ
                              "ABCDEF\n"
                              "bc only";
    const RegexCase& c = GetParam();
    const Pattern pattern{u(c.regex), c.matchCase, true};
    // Stops at a row whose expression does not compile.
    ASSERT_TRUE(search::Matcher(pattern).usable()) << c.regex;
    Listed listed(bytes, {{bytes.size(), Encoding::Utf8}});
    EXPECT_EQ(listed.reference(pattern), c.lines);
    // Highlighting has its own way through the code, so a line could be found and yet stay
    // unmarked, or the reverse.
    EXPECT_EQ(listed.marked(pattern), c.lines);
    for (std::size_t block : {5u, 1u << 20}) {
        SCOPED_TRACE("block " + std::to_string(block));
        EXPECT_EQ(listed.search(pattern, block), c.lines);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RegexSearchCases,
    ::testing::Values(
        RegexCase{"propertyBraced", "\\p{Lu}", true, {0, 2, 3, 8, 9}},
        RegexCase{"scriptRepeated", "\\p{Cyrillic}+", true, {2, 8}},
        RegexCase{"propertyLetterCounted", "\\pL{3}", true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        RegexCase{"hexPair", "\\x41BC", true, {0, 9}},
        RegexCase{"octal", "\\101BC", true, {0, 9}},
        RegexCase{"namedCode", "\\N{U+41}BC", true, {0, 9}},
        RegexCase{"hexBraced", "\\x{263a}", true, {4}},
        RegexCase{"control", "\\cIhere", true, {5}},
        RegexCase{"digitsBeforeLiteral", "\\d+BC", true, {3}},
        RegexCase{"quoted", "\\Qa.b\\E", true, {6}},
        RegexCase{"quotedBrackets", "\\Q[x]\\E", true, {6}},
        RegexCase{"classWithBracketFirst", "[]a]\\.b", true, {6}},
        RegexCase{"classWithEscapedBracket", "[\\]x]\\s*$", true, {6}},
        RegexCase{"inlineCaseless", "(?i)abc", true, {0, 1, 9}},
        RegexCase{"inlineCaselessCyrillic", "(?i)\xD0\xBC\xD0\xB8\xD1\x80", true, {2}}, // мир
        RegexCase{"caselessMidPattern", "a(?i)BC", true, {1}},
        RegexCase{"matchCaseOff", "abc", false, {0, 1, 9}},
        RegexCase{"extendedSpaces", "(?x) A B C", true, {0, 9}},
        RegexCase{"commentThenOptional", "a(?#note)?bc", true, {1, 10}}),
    [](const auto& row) { return std::string(row.param.name); });

// A random pattern from a small grammar: literals (with non-ASCII ones and letters whose case
// folds outside ASCII), escapes of every kind, classes, groups, lookarounds, inline options,
// comments, alternation and quantifiers. Some are invalid (a reference to a missing group): those
// are skipped.
QString randomRegex(std::mt19937& random, int depth = 0)
{
    // Braces and digits are here to join up with what stands next to them: "4" and "1" can extend
    // an escape before them, and a brace can look like the start of a quantifier. The letters k
    // and s have case partners outside ASCII, the Kelvin sign and long s.
    static const std::vector<const char*> literals = {"a", "b", "c", "A", "B", "k", "s", "S", " ", "-", ":",
                                                      "\xC3\xA9", "\xC3\x89", "\xD0\xB6", "\xD0\x96",
                                                      "\xE2\x98\xBA", "{", "}", "]", "4", "1"};
    // Some entries are left open on purpose. `\x4` followed by the literal "1" becomes `\x41`, and
    // `\Q` without `\E` quotes the rest of the pattern, including a closing parenthesis.
    static const std::vector<const char*> escapes = {
        "\\d", "\\w", "\\s", "\\b", "\\B", "\\pL", "\\p{Lu}", "\\P{Ll}", "\\x41", "\\x{e9}", "\\x{263a}",
        "\\101", "\\o{142}", "\\cI", "\\t", "\\N{U+61}", "\\N", "\\.", "\\{", "\\K", "\\E", "\\Qa.b\\E",
        "\\Q]{\\E", "\\Q", "\\h", "\\1", "\\g{-1}", "\\x4"};
    // A `]` directly after `[` or `[^` is a member of the class, so `[]a]` and `[^]]` are complete
    // classes.
    static const std::vector<const char*> classes = {"[abc]", "[]a]", "[^a-c]", "[\\]b]", "[[:alpha:]]",
                                                     "[\\d\\x{41}]", "[\\Q]\\E]", "[\\p{Lu}k]", "[^]]"};
    static const std::vector<const char*> opens = {"(", "(?:", "(?i:", "(?-i:", "(?=", "(?!", "(?>", "(?x:"};
    // `(?#]` has no closing parenthesis, so the comment swallows what follows up to the next one.
    static const std::vector<const char*> settings = {"(?i)", "(?-i)", "(?x)", "(?^)", "(?#c)", "(?#]"};
    // Whether `{,2}` and `{ 1 }` are quantifiers or plain text depends on the PCRE2 release. The
    // test compares results only, so either reading will do.
    static const std::vector<const char*> repeats = {"?", "*", "+", "{0}", "{1}", "{2}", "{0,1}", "{1,}",
                                                     "{,2}", "??", "+?", "*+", "{ 1 }"};
    QString out;
    const int items = 1 + static_cast<int>(random() % 5);
    for (int i = 0; i < items; ++i) {
        // Out of twelve, four values give a literal, two an escape, and one each a class, a group,
        // an option or comment, and an alternation bar. What remains gives two literals in a row.
        // Groups nest at most two deep: at depth 2 the group value also falls through to the
        // literal pair, which ends the recursion.
        const unsigned kind = random() % 12;
        if (kind < 4)
            out += u(literals[random() % literals.size()]);
        else if (kind < 6)
            out += u(escapes[random() % escapes.size()]);
        else if (kind == 6)
            out += u(classes[random() % classes.size()]);
        else if (kind == 7 && depth < 2)
            out += u(opens[random() % opens.size()]) + randomRegex(random, depth + 1) + u(")");
        else if (kind == 8)
            out += u(settings[random() % settings.size()]);
        else if (kind == 9)
            out += u("|");
        else
            out += u(literals[random() % literals.size()]) + u(literals[random() % literals.size()]);
        // One item in four gets a quantifier. After a bar this can make the pattern invalid, which
        // the caller has to filter out.
        if (random() % 4 == 0)
            out += u(repeats[random() % repeats.size()]);
    }
    return out;
}

TEST(RegexSearchProperty, PrefilteringNeverChangesWhatMatchesOrWhatIsMarked)
{
    // Holds both the characters the escapes stand for and the text they are spelled with, such as
    // "41" and "{Lu}", so a literal taken from the spelling finds lines it should not and misses
    // others.
    static const std::vector<std::string> pieces = {
        "abc", "ABC", "a.b", "\xC3\xA9", "\xC3\x89", "\xD0\xB6", "\xD0\x96", "\xE2\x98\xBA", "\t", "k", "K",
        "\xE2\x84\xAA", "\xC5\xBF", "s", "S", " ", "41", "{Lu}", "]", "{", "b", "Ab", "-", ":", "4", "1", "x"};
    // A fixed seed makes a failing round come up again when the same build is run once more.
    std::mt19937 random(20270311);
    int prefiltered = 0;
    for (int round = 0; round < 60; ++round) {
        std::string bytes;
        for (int line = 0; line < 24; ++line) {
            for (int n = static_cast<int>(random() % 8); n > 0; --n)
                bytes += pieces[random() % pieces.size()];
            bytes += '\n';
        }
        // A quarter of the files are read as ANSI, where the bytes of a UTF-8 character decode one
        // by one into other text.
        const Encoding encoding = random() % 4 == 0 ? Encoding::Ansi : Encoding::Utf8;
        Listed listed(bytes, {{bytes.size(), encoding}});
        for (int i = 0; i < 60; ++i) {
            const Pattern pattern{randomRegex(random), random() % 2 == 0, true};
            // The grammar also makes expressions that do not compile. They have no matches to
            // compare.
            if (!search::Matcher(pattern).usable())
                continue;
            // Counts the patterns for which a literal was found. Without this count the test could
            // pass while comparing nothing but unfiltered searches.
            if (!search::requiredLiteral(pattern.text).text.isEmpty())
                ++prefiltered;
            SCOPED_TRACE("round " + std::to_string(round) + ", pattern " + pattern.text.toStdString() +
                         (pattern.matchCase ? ", match case" : ""));
            const std::vector<std::int64_t> found = listed.search(pattern, std::vector<std::size_t>{7, 1 << 20}[random() % 2]);
            ASSERT_EQ(found, listed.reference(pattern));
            ASSERT_EQ(found, listed.marked(pattern)); // the count, the filter's rows and the highlights agree
        }
    }
    // At most 60 × 60 = 3,600 patterns are tried, so this asks for a good quarter of them to have
    // a literal.
    EXPECT_GT(prefiltered, 1000); // the grammar does reach the prefilter
}

// --- the fast paths against the slow reference ---------------------------------------------------

// Random log-like bytes: words in both cases, Cyrillic and accented letters, the Kelvin sign and
// long s (which fold to ASCII), digits, LF / CR LF / lone CR, NUL and other controls, broken UTF-8,
// 8-bit bytes, and now and then a line longer than the shown part.
std::string randomLog(std::mt19937& random)
{
    // The NUL is built with a length, as the literal "\0" would give an empty string. The bytes of
    // U+2400 and U+FFFD occur as real text too, so a search for these symbols must find them
    // whether they were written in the file or stand for a NUL or a broken byte.
    static const std::vector<std::string> pieces = {
        "request", "REQUEST", "Request", "handled in ", "9", "5", "0", " ms", " ", " ", "\t", "worker-", "k", "s",
        "\xE2\x84\xAA", "\xC5\xBF", "привет", "ПРИВЕТ", "é", "É", "\xE9", "\xC9", "caf", "\n", "\n", "\r\n", "\r",
        std::string(1, '\0'), "\x01", "\x7F", "\xC3", "\xE2\x82", "\xFF", "\xE2\x90\x80", "\xEF\xBF\xBD"};
    std::string bytes;
    // Can be 0, which gives an empty file with no lines.
    const int n = static_cast<int>(random() % 300);
    for (int i = 0; i < n; ++i) {
        // The run is 16,381 to 16,386 bytes long. At the start of a line it ends just before or
        // after the 16,384-byte cut, so the next piece falls across the cut or beyond it.
        if (random() % 400 == 0)
            bytes += std::string(16 * 1024 - 3 + random() % 6, 'x');
        bytes += pieces[random() % pieces.size()];
    }
    return bytes;
}

TEST(FileSearchProperty, FastPathsFindWhatMatchingEachShownLineFinds)
{
    // Includes a pattern that cannot occur: q appears only inside "request", never before a tab,
    // so `q\tw` has to come back empty each time.
    const std::vector<Pattern> patterns = {
        {u("request"), true, false},     {u("request"), false, false},  {u("worker-k"), false, false},
        {u("s ms"), false, false},       {u("привет"), true, false},    {u("привет"), false, false},
        {u("é"), true, false},           {u("É"), false, false},        {u("caf\u00e9"), false, false},
        {u("\u2400"), true, false},      {u("\uFFFD"), true, false},    {u("9 ms"), true, false},
        {u("\u212a"), false, false},     {u("handled in 9[0-9]"), true, true},
        {u("REQUEST\\b"), false, true},  {u("^\\s*$x|5"), true, true},  {u("in [59]+ ms$"), true, true},
        {u("x{3}9"), true, true},        {u("\u240d"), true, false},    {u("q\tw"), true, false}};
    std::mt19937 random(20261215);
    for (int round = 0; round < 150; ++round) {
        const std::string bytes = randomLog(random);
        std::vector<std::pair<std::size_t, Encoding>> pieces;
        // Gives each stretch of 1 to 200 bytes its own encoding, so a change can fall inside a
        // line or a character. The last stretch may run past the end, and `Listed` clips it.
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t size = 1 + random() % 200;
            pieces.push_back({size, random() % 2 ? Encoding::Utf8 : Encoding::Ansi});
            at += size;
        }
        Listed listed(bytes, pieces);
        const std::size_t block = std::vector<std::size_t>{7, 64, 333, 4096, 1 << 20}[random() % 5];
        // An empty file has no line to start from, and the remainder by zero must be avoided.
        const std::int64_t from = listed.lines.lineCount() ? static_cast<std::int64_t>(random() % listed.lines.lineCount()) : 0;
        for (const Pattern& pattern : patterns) {
            SCOPED_TRACE("round " + std::to_string(round) + ", pattern " + pattern.text.toStdString() +
                         ", block " + std::to_string(block));
            ASSERT_EQ(listed.search(pattern, block, from), listed.reference(pattern));
        }
    }
}

// Coloured log-like bytes: words that escapes split, every kind of sequence, and sequences cut
// off or broken (which the list shows), now and then past the shown part of a long line.
std::string randomColouredLog(std::mt19937& random)
{
    // Plain "[0m" and "31m" look like the inside of an escape but are text, unless a bare ESC
    // happens to come right before "[0m" and makes it one. The ERROR in the title string, between
    // ESC ] and BEL, belongs to the sequence and must not be found while escapes are hidden.
    static const std::vector<std::string> pieces = {
        "ERROR", "ER", "ROR", "error", "ok", " ", " ", "31m", "[0m", "0;x", "\t", "\n", "\n", "\r\n",
        "\x1b[31m", "\x1b[0m", "\x1b[m", "\x1b[1;31m", "\x1b[38;5;208m", "\x1b[38:2::1:2:3m", "\x1b[2K",
        "\x1b[?25l", "\x1b]0;ERROR\x07", "\x1b]8;;x\x1b\\", "\x1b(B", "\x1b", "\x1bM", "\x1b]0;x", "\x1b[3", "\x1b[",
        "\xC3\xA9", "\xE9"};
    std::string bytes;
    const int n = static_cast<int>(random() % 300);
    for (int i = 0; i < n; ++i) {
        // From 16,380 to 16,387 bytes, so an escape that follows can be cut at any of several
        // places by the shown length.
        if (random() % 300 == 0)
            bytes += std::string(16 * 1024 - 4 + random() % 8, 'x');
        bytes += pieces[random() % pieces.size()];
    }
    return bytes;
}

TEST(FileSearchProperty, ColouredLinesAreFoundAsTheyShow)
{
    // Patterns with U+241B look for an ESC that is visible. That happens when escapes are shown,
    // but also in hidden mode for sequences too broken to be removed.
    const std::vector<Pattern> patterns = {
        {u("ERROR"), true, false},  {u("error"), false, false},   {u("31m"), true, false},
        {u("ERROR ok"), true, false}, {u("0;x"), true, false},    {u("x\u241b"), true, false},
        {u("\u241b[3"), true, false}, {u("ER\\w*R"), true, true}, {u("^ROR"), false, true},
        {u("R\\s+ok$"), true, true},  {u("é"), false, false}};
    std::mt19937 random(20261216);
    for (int round = 0; round < 120; ++round) {
        const std::string bytes = randomColouredLog(random);
        std::vector<std::pair<std::size_t, Encoding>> pieces;
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t size = 1 + random() % 200;
            pieces.push_back({size, random() % 2 ? Encoding::Utf8 : Encoding::Ansi});
            at += size;
        }
        Listed listed(bytes, pieces);
        // Every third round shows the escapes, which gives 40 of the 120 rounds. It must be set
        // before the loop below, where both sides of the comparison read it.
        listed.escapes = round % 3 == 0 ? terminal::Escapes::Shown : terminal::Escapes::Hidden;
        const std::size_t block = std::vector<std::size_t>{7, 64, 333, 4096, 1 << 20}[random() % 5];
        const std::int64_t from = listed.lines.lineCount() ? static_cast<std::int64_t>(random() % listed.lines.lineCount()) : 0;
        for (const Pattern& pattern : patterns) {
            SCOPED_TRACE("round " + std::to_string(round) + ", pattern " + pattern.text.toStdString() +
                         ", block " + std::to_string(block));
            ASSERT_EQ(listed.search(pattern, block, from), listed.reference(pattern));
        }
    }
}

} // namespace
