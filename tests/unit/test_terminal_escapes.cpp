/*
 * Checks that terminal escape sequences vanish from a line while the colours and attributes they
 * set survive as a list of style runs. Each table row goes through terminal::withoutEscapes, and
 * the runs it fills in are turned into short text by the describe overloads, so that a row can
 * state its expected styles as one string. All-ASCII rows also go through the byte version, which
 * must leave the same text. Separate tests pin the RGB values of indexed colours and the text
 * search makes of a line with its escapes shown or hidden.
 */
#include "search/ShownText.h"
#include "terminal/Escapes.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace {

using terminal::Colour;
using terminal::Style;
using terminal::StyleRun;

// Tells indexed colours from direct ones: "i208" against "#ff8000". A Default colour has no form
// of its own here, so the caller must leave it out.
std::string describe(const Colour& c)
{
    // The longest text for a 32-bit value, "i4294967295", takes 12 bytes with its terminator.
    char buf[16];
    if (c.kind == Colour::Kind::Indexed)
        std::snprintf(buf, sizeof buf, "i%u", c.value);
    else
        std::snprintf(buf, sizeof buf, "#%06x", c.value);
    return buf;
}

// A run as "column:attributes", e.g. "0:fg=i1,b" (b bold, f faint, i italic, u underline,
// r reverse), "5:-" for the plain style.
std::string describe(const std::vector<StyleRun>& runs)
{
    // No runs give an empty string, which differs from "0:-", a run of the plain style.
    std::string out;
    for (const StyleRun& r : runs) {
        std::string a;
        // The comma goes in only before the second and later items. The fixed order of the checks
        // below (fg, bg, b, f, i, u, r) is the order the table's strings must follow.
        const auto add = [&a](const std::string& s) { a += (a.empty() ? "" : ",") + s; };
        if (r.style.foreground.kind != Colour::Kind::Default)
            add("fg=" + describe(r.style.foreground));
        if (r.style.background.kind != Colour::Kind::Default)
            add("bg=" + describe(r.style.background));
        if (r.style.bold)
            add("b");
        if (r.style.faint)
            add("f");
        if (r.style.italic)
            add("i");
        if (r.style.underline)
            add("u");
        if (r.style.reverse)
            add("r");
        out += (out.empty() ? "" : " ") + std::to_string(r.start) + ":" + (a.empty() ? "-" : a);
    }
    return out;
}

struct EscapeCase {
    const char* name;
    const char* line;  // UTF-8, with its escapes
    const char* shown; // the text left, escapes hidden
    // Each run gives the whole style in force, not just what changed: bright green, then a red
    // background, reads "0:fg=i10 1:fg=i10,bg=i9". Columns count characters of the shown text, not
    // bytes: six Cyrillic letters take 12 bytes, yet the next run starts at 6.
    const char* runs;  // the styles of its stretches
};

class EscapeCases : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeCases, HideTheSequencesAndKeepTheirStyles)
{
    const EscapeCase& c = GetParam();
    std::vector<StyleRun> runs;
    EXPECT_EQ(terminal::withoutEscapes(QString::fromUtf8(c.line), &runs), QString::fromUtf8(c.shown));
    EXPECT_EQ(describe(runs), c.runs);
    EXPECT_EQ(terminal::withoutEscapes(QString::fromUtf8(c.line)), QString::fromUtf8(c.shown)); // without styles alike
    // The bytes of an ASCII line leave the same bytes (the search scans them so).
    const std::string bytes = c.line;
    // The cast matters where char is signed: there a byte such as 0xC3 is negative and would pass
    // for ASCII.
    if (std::all_of(bytes.begin(), bytes.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; })) {
        // Text already in the string shows that the function appends and does not overwrite.
        std::string out = "kept ";
        terminal::appendWithoutEscapes(bytes.data(), bytes.size(), out);
        EXPECT_EQ(out, std::string("kept ") + c.shown);
    }
}

// A skipped colour takes its arguments with it: in 38;5;300;1 the index 300 is out of range, yet
// the final 1 still means bold. A CSI cut off by the end of the line is hidden, but an OSC without
// its end stays as text, and its characters count in the columns: ESC ]0;t is five characters, so
// the red after it starts at 5. The row names become test names, so they must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, EscapeCases,
    ::testing::Values(
        EscapeCase{"plain", "no escapes", "no escapes", ""},
        EscapeCase{"sixteenColours", "\x1b[31mred\x1b[0m \x1b[42mon green", "red on green", "0:fg=i1 3:- 4:bg=i2"},
        EscapeCase{"brightColours", "\x1b[92mA\x1b[101mB", "AB", "0:fg=i10 1:fg=i10,bg=i9"},
        EscapeCase{"boldRedThenEmptyReset", "\x1b[1;31mERROR\x1b[m: disk", "ERROR: disk", "0:fg=i1,b 5:-"},
        EscapeCase{"256Colours", "\x1b[38;5;208mA\x1b[48;5;17mB", "AB", "0:fg=i208 1:fg=i208,bg=i17"},
        EscapeCase{"trueColour", "\x1b[38;2;255;128;0mA\x1b[48;2;1;2;3mB", "AB", "0:fg=#ff8000 1:fg=#ff8000,bg=#010203"},
        EscapeCase{"colonForms", "\x1b[38:5:99mA\x1b[38:2:10:20:30mB\x1b[48:2::1:2:3mC", "ABC",
                   "0:fg=i99 1:fg=#0a141e 2:fg=#0a141e,bg=#010203"},
        EscapeCase{"colonFormWithColourSpace", "\x1b[38:2:0:255:0:0mA", "A", "0:fg=#ff0000"},
        EscapeCase{"attributes", "\x1b[1mA\x1b[2mB\x1b[3mC\x1b[4mD\x1b[7mE", "ABCDE",
                   "0:b 1:b,f 2:b,f,i 3:b,f,i,u 4:b,f,i,u,r"},
        EscapeCase{"eachReset", "\x1b[1;2;3;4;7;31;42mA\x1b[22mB\x1b[23mC\x1b[24mD\x1b[27mE\x1b[39mF\x1b[49mG",
                   "ABCDEFG",
                   "0:fg=i1,bg=i2,b,f,i,u,r 1:fg=i1,bg=i2,i,u,r 2:fg=i1,bg=i2,u,r 3:fg=i1,bg=i2,r 4:fg=i1,bg=i2 "
                   "5:bg=i2 6:-"},
        EscapeCase{"underlineStyles", "\x1b[4:3mA\x1b[4:0mB\x1b[21mC", "ABC", "0:u 1:- 2:u"},
        EscapeCase{"resetInsideOneSequence", "\x1b[31;0;1mA", "A", "0:b"},
        EscapeCase{"setAndUndoneBeforeText", "\x1b[31m\x1b[0mA", "A", ""},
        EscapeCase{"colourOutOfRangeIsSkipped", "\x1b[38;5;300;1mA\x1b[38;2;1;999;3mB", "AB", "0:b"},
        EscapeCase{"colourArgumentsMissing", "\x1b[38;5mA\x1b[48;2;1mB", "AB", ""},
        EscapeCase{"underlineColourTakesItsArguments", "\x1b[58;5;3;1mA\x1b[58;2;3;3;3mB", "AB", "0:b"},
        EscapeCase{"otherRenditionsSkipped", "\x1b[5;9;53mA", "A", ""},
        EscapeCase{"otherCsiHidden", "a\x1b[2Kb\x1b[1;1Hc\x1b[?25ld\x1b[ q", "abcd", ""},
        EscapeCase{"privateEndingInMIsNoColour", "\x1b[>4;2mA\x1b[?1mB", "AB", ""},
        EscapeCase{"oscEndingInBel", "\x1b]0;title\x07text", "text", ""},
        EscapeCase{"oscHyperlinkEndingInSt", "see \x1b]8;;http://x.example/\x1b\\the link\x1b]8;;\x1b\\ now",
                   "see the link now", ""},
        EscapeCase{"dcsAndApcStrings", "\x1bPq#0\x1b\\A\x1b_app\x1b\\B", "AB", ""},
        EscapeCase{"characterSetSequence", "\x1b(B\x1b[mA\x1b)0B", "AB", ""},
        EscapeCase{"csiCutAtTheEnd", "ERROR\x1b[1;3", "ERROR", ""},
        EscapeCase{"csiCutAfterIntermediate", "ERROR\x1b[1 ", "ERROR", ""},
        EscapeCase{"loneEscAtTheEnd", "ERROR\x1b", "ERROR", ""},
        EscapeCase{"charsetCutAtTheEnd", "ERROR\x1b(", "ERROR", ""},
        EscapeCase{"oscWithoutEndHidesNothing", "a\x1b]0;rest of the line", "a\x1b]0;rest of the line", ""},
        EscapeCase{"oscBrokenByAnotherEscape", "\x1b]0;t\x1b[31mred", "\x1b]0;tred", "5:fg=i1"},
        EscapeCase{"csiBrokenByOtherByteHidesNothing", "a\x1b[1\xC3\xA9mb\x1b[3\tmc", "a\x1b[1\xC3\xA9mb\x1b[3\tmc", ""},
        EscapeCase{"escBeforeALetterStays", "a\x1bMb\x1b\x1b[1mc", "a\x1bMb\x1b" "c", "5:b"},
        EscapeCase{"splitsAWord", "ER\x1b[0mROR", "ERROR", ""},
        EscapeCase{"nonAsciiKept", "\x1b[34m\xD0\xBE\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0\x1b[0m \xE2\x98\xBA",
                   "\xD0\xBE\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0 \xE2\x98\xBA", "0:fg=i4 6:-"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(TerminalColours, IndexedColoursAreTheTerminalOnes)
{
    EXPECT_EQ(terminal::indexedRgb(1), 0xCD0000u);
    EXPECT_EQ(terminal::indexedRgb(15), 0xFFFFFFu);
    EXPECT_EQ(terminal::indexedRgb(16), 0x000000u);  // the cube's first corner
    // 208 = 16 + 36 * 5 + 6 * 2 + 0, and the levels 5, 2 and 0 give FF, 87 and 00.
    EXPECT_EQ(terminal::indexedRgb(208), 0xFF8700u); // 5, 2, 0 of the cube
    EXPECT_EQ(terminal::indexedRgb(231), 0xFFFFFFu);
    EXPECT_EQ(terminal::indexedRgb(232), 0x080808u); // the greys
    // The greys rise by 10 a step: 8 + 23 * 10 = 238, which is EE.
    EXPECT_EQ(terminal::indexedRgb(255), 0xEEEEEEu);
}

TEST(TerminalColours, ShownEscapesAreSymbolsAndHiddenOnesLeaveTheirText)
{
    // The ESC at the very end starts nothing, yet it counts as a cut sequence: it shows as a
    // symbol and disappears when escapes are hidden.
    const QString line = QString::fromUtf8("\x1b[31mERROR\x1b[0m\x1b");
    EXPECT_EQ(search::visibleText(line, terminal::Escapes::Shown), QString::fromUtf8("\u241b[31mERROR\u241b[0m\u241b"));
    EXPECT_EQ(search::visibleText(line, terminal::Escapes::Hidden), QStringLiteral("ERROR"));
    // A stray ESC that starts no sequence shows as its symbol, and so does what follows it.
    EXPECT_EQ(search::visibleText(QStringLiteral("a\x1bMb"), terminal::Escapes::Hidden), QString::fromUtf8("a\u241bMb"));
    // The 9 is the length in bytes: four for each sequence and one for the x.
    EXPECT_EQ(search::shownText("\x1b[1mx\x1b[0m", 9, platform::Encoding::Ansi, false, terminal::Escapes::Hidden),
              QStringLiteral("x"));
}

} // namespace
