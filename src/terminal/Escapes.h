#pragma once
#include <QString>
#include <QStringView>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace terminal {

// Whether a line's escape sequences are hidden (their colours drawn instead) or shown as the
// control symbols their bytes are.
enum class Escapes { Hidden, Shown };

// A colour an escape sequence names: the list's own, one of the 256 indexed colours (0-15 the
// terminal's 16), or a 24-bit value.
struct Colour {
    enum class Kind : std::uint8_t { Default, Indexed, Rgb };
    Kind kind = Kind::Default;
    std::uint32_t value = 0; // the index, or 0xRRGGBB
    bool operator==(const Colour&) const = default;
};

// What the select graphic rendition sequences (ESC [ ... m) met so far make of the text.
struct Style {
    Colour foreground;
    Colour background;
    bool bold = false;
    bool faint = false;
    bool italic = false;
    bool underline = false;
    bool reverse = false;
    bool operator==(const Style&) const = default;
    bool isPlain() const { return *this == Style{}; }
};

// The text from column start on (up to the next run) has this style; before the first run,
// the plain one.
struct StyleRun {
    int start = 0;
    Style style;
};

// Applies the parameters of one graphic rendition sequence (what stands between ESC [ and m):
// 0 or none resets, 1 bold, 2 faint, 3 italic, 4 underline (4:0 none), 7 reverse, 22 23 24 27
// end them, 30-37 / 90-97 and 40-47 / 100-107 the 16 colours, 38 / 48 with 5;n (256 colours)
// or 2;r;g;b (true colour), in ';' or ':' form, 39 / 49 the default colours. Other renditions
// are skipped with their arguments (58, the underline colour, takes a colour as 38 does).
void applyRendition(QStringView parameters, Style& style);

// The text without its escape sequences, and, when runs is given, the style each stretch of
// what is left has (as StyleRun, columns of the result). Hidden: every CSI sequence (ESC [
// parameters intermediates final; only those ending in m without a private marker change the
// style), every OSC, DCS, SOS, PM and APC string (ending at BEL or ESC \), and the escapes
// with intermediates that pick character sets (ESC ( B). A sequence that breaks its form is
// not hidden: its ESC stays, as does what follows, so a stray ESC hides no text. A CSI or
// character-set sequence cut off by the end of the text is hidden, as it can hold no text; a
// string without its end is not, as it could hide the rest of the line.
QString withoutEscapes(QStringView text, std::vector<StyleRun>* runs = nullptr);

// The same for bytes of an encoding in which ASCII is itself and every other character takes
// bytes from 0x80 up (UTF-8, a single-byte code page), without styles: appends to out. Only for
// ASCII bytes is that the text withoutEscapes leaves: elsewhere, bytes an escape separated
// would join into one character.
void appendWithoutEscapes(const char* data, std::size_t size, std::string& out);

// Whether bytes hold an ESC: only text that does can hold a sequence.
inline bool holdsEscape(const char* data, std::size_t size)
{
    return size > 0 && std::memchr(data, 0x1B, size) != nullptr;
}

// The 0xRRGGBB of an indexed colour: the 16 terminal colours, the 6×6×6 cube, the 24 greys.
std::uint32_t indexedRgb(int index);

} // namespace terminal
