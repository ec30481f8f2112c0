/*
 * Takes terminal escape sequences out of text and, where asked, notes the colours and styles they
 * set. One scanner, written for UTF-16 units and bytes alike, measures how far a sequence reaches;
 * one caller returns the remaining text with the columns where the style changes, the other
 * appends the remaining bytes. The parameters of a graphic rendition are split into numbers and
 * applied to a running style, which builds up from sequence to sequence within a text. A separate
 * function turns a colour index into its RGB value.
 */
#include "Escapes.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace terminal {

namespace {

constexpr char16_t kEsc = 0x1B;
constexpr char16_t kBel = 0x07;
constexpr int kNone = -1; // a parameter left empty

// One parameter and its ':' sub-parameters, each a number or kNone.
using Parameter = std::vector<int>;

std::vector<Parameter> splitParameters(QStringView text)
{
    // Starts with one empty parameter, so an empty text still yields one. It counts as 0, which
    // makes ESC [ m a reset like ESC [ 0 m, and "1;;4" means bold, reset, underline.
    std::vector<Parameter> out(1, Parameter(1, kNone));
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == ';') {
            out.emplace_back(1, kNone);
        } else if (c == ':') {
            out.back().push_back(kNone);
        } else if (c >= '0' && c <= '9') {
            // The cap of 1 << 20 leaves room for the next digit: ten times it plus 9 still fits an
            // int.
            int& v = out.back().back();
            // Past any meaningful value: kept large, never overflowing.
            v = v == kNone ? c - '0' : std::min(v * 10 + (c - '0'), 1 << 20);
        }
    }
    return out;
}

int valueOr0(int v)
{
    return v == kNone ? 0 : v;
}

// The colour named by the arguments of 38, 48 or 58 (5;n or 2;r;g;b), read from args; none
// when they are missing or out of range. used: how many of args it took.
bool readColour(const std::vector<int>& args, bool colonForm, Colour& colour, std::size_t& used)
{
    used = 0;
    if (args.empty())
        return false;
    const int kind = valueOr0(args[0]);
    if (kind == 5) {
        // used is set even when the colour is refused, so that its numbers are not taken for codes
        // of their own: after "38;5;300" the next code read is the one behind the 300.
        used = std::min<std::size_t>(2, args.size());
        if (args.size() < 2 || valueOr0(args[1]) > 255)
            return false;
        colour = {Colour::Kind::Indexed, static_cast<std::uint32_t>(valueOr0(args[1]))};
        return true;
    }
    if (kind == 2) {
        // The ':' form may name a colour space first: 38:2:space:r:g:b.
        const std::size_t first = colonForm && args.size() >= 5 ? 2 : 1;
        used = std::min(first + 3, args.size());
        if (args.size() < first + 3)
            return false;
        std::uint32_t rgb = 0;
        for (std::size_t k = first; k < first + 3; ++k) {
            const int v = valueOr0(args[k]);
            if (v > 255)
                return false;
            // Red ends up in the highest byte: 255, 128, 0 gives 0xFF8000.
            rgb = rgb << 8 | static_cast<std::uint32_t>(v);
        }
        colour = {Colour::Kind::Rgb, rgb};
        return true;
    }
    // An unknown kind takes up just itself; whatever follows is read as ordinary codes.
    used = 1;
    return false;
}

bool isParameterByte(char16_t c)
{
    return c >= 0x30 && c <= 0x3F;
}

bool isIntermediateByte(char16_t c)
{
    return c >= 0x20 && c <= 0x2F;
}

bool isFinalByte(char16_t c)
{
    return c >= 0x40 && c <= 0x7E;
}

char16_t unitAt(QStringView text, qsizetype i)
{
    return text[i].unicode();
}

char16_t unitAt(std::string_view bytes, qsizetype i)
{
    // Through unsigned char, as a plain char may be negative. In UTF-8 the bytes of other than
    // ASCII characters are 0x80 or above, so none passes for ESC, BEL or a final byte.
    return static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
}

// How far an escape sequence at text[at] (an ESC) reaches: the index after it, or at when it
// is no sequence to hide. A graphic rendition's parameters are [paramsFrom, paramsTo).
template <class Text>
qsizetype sequenceEnd(Text text, qsizetype n, qsizetype at, bool& rendition, qsizetype& paramsFrom,
                      qsizetype& paramsTo)
{
    rendition = false;
    if (at + 1 >= n)
        return n; // a lone ESC at the end: a sequence cut off
    const char16_t kind = unitAt(text, at + 1);
    if (kind == '[') {
        // Parameter bytes, then intermediate bytes, then one final byte. Running out of text hides
        // the rest as a sequence cut off; a unit that fits none of these means no sequence at all,
        // and the text stays visible.
        qsizetype j = at + 2;
        while (j < n && isParameterByte(unitAt(text, j)))
            ++j;
        paramsFrom = at + 2;
        paramsTo = j;
        while (j < n && isIntermediateByte(unitAt(text, j)))
            ++j;
        if (j == n)
            return n;
        if (!isFinalByte(unitAt(text, j)))
            return at;
        // Private sequences (ESC [ ? ... m, ESC [ > ... m) and those with intermediates are
        // other commands that happen to end in m.
        rendition = unitAt(text, j) == 'm' && paramsTo == j && (paramsTo == paramsFrom || unitAt(text, paramsFrom) < 0x3C);
        return j + 1;
    }
    // These open a string that runs to BEL or to ESC and a backslash. Without such an end, or with
    // another ESC first, at is returned, so that an unended string does not swallow the text after
    // it.
    if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
        for (qsizetype j = at + 2; j < n; ++j) {
            const char16_t c = unitAt(text, j);
            if (c == kBel)
                return j + 1;
            if (c == kEsc)
                return j + 1 < n && unitAt(text, j + 1) == '\\' ? j + 2 : at;
        }
        return at;
    }
    // For example ESC ( B: the '(' is the intermediate and 'B' the final byte, three units in all.
    // Here the final byte may also be from 0x30 on, as in ESC ( 0.
    if (isIntermediateByte(kind)) {
        qsizetype j = at + 1;
        while (j < n && isIntermediateByte(unitAt(text, j)))
            ++j;
        if (j == n)
            return n;
        const char16_t c = unitAt(text, j);
        return c >= 0x30 && c <= 0x7E ? j + 1 : at;
    }
    return at;
}

} // namespace

void applyRendition(QStringView parameters, Style& style)
{
    const std::vector<Parameter> ps = splitParameters(parameters);
    for (std::size_t i = 0; i < ps.size(); ++i) {
        const Parameter& p = ps[i];
        const int code = valueOr0(p[0]);
        // 58 is read like the other two so that its arguments are skipped, but its colour is not
        // stored.
        if (code == 38 || code == 48 || code == 58) {
            Colour colour;
            std::size_t used = 0;
            bool ok = false;
            if (p.size() > 1) {
                ok = readColour(std::vector<int>(p.begin() + 1, p.end()), true, colour, used);
            } else {
                // In the ';' form the colour's numbers are parameters of their own. For
                // "38;5;208;1" used is 2, so i moves onto the 208 and the loop goes on with the 1,
                // bold.
                std::vector<int> args;
                for (std::size_t k = i + 1; k < ps.size() && k <= i + 5; ++k)
                    args.push_back(ps[k][0]);
                ok = readColour(args, false, colour, used);
                i += used;
            }
            if (ok && code == 38)
                style.foreground = colour;
            else if (ok && code == 48)
                style.background = colour;
            continue;
        }
        if (code >= 30 && code <= 37)
            style.foreground = {Colour::Kind::Indexed, static_cast<std::uint32_t>(code - 30)};
        else if (code >= 40 && code <= 47)
            style.background = {Colour::Kind::Indexed, static_cast<std::uint32_t>(code - 40)};
        else if (code >= 90 && code <= 97)
            style.foreground = {Colour::Kind::Indexed, static_cast<std::uint32_t>(code - 90 + 8)};
        else if (code >= 100 && code <= 107)
            style.background = {Colour::Kind::Indexed, static_cast<std::uint32_t>(code - 100 + 8)};
        else
            switch (code) {
            case 0: style = Style{}; break;
            case 1: style.bold = true; break;
            case 2: style.faint = true; break;
            case 3: style.italic = true; break;
            // A sub-parameter of 0 turns the underline off, as in "4:0"; "4" alone or "4:3" turns
            // it on.
            case 4: style.underline = p.size() < 2 || valueOr0(p[1]) != 0; break;
            case 7: style.reverse = true; break;
            case 21: style.underline = true; break; // double underline
            case 22: style.bold = style.faint = false; break;
            case 23: style.italic = false; break;
            case 24: style.underline = false; break;
            case 27: style.reverse = false; break;
            case 39: style.foreground = {}; break;
            case 49: style.background = {}; break;
            default: break; // blink, conceal, crossed out, fonts...: drawn as plain text
            }
    }
}

QString withoutEscapes(QStringView text, std::vector<StyleRun>* runs)
{
    QString out;
    out.reserve(text.size());
    // Plain at the start of each call, so no style carries over from an earlier text.
    Style style;
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype esc = text.indexOf(QChar(kEsc), from);
        if (esc < 0) {
            out.append(text.mid(from));
            break;
        }
        out.append(text.mid(from, esc - from));
        bool rendition = false;
        qsizetype paramsFrom = 0;
        qsizetype paramsTo = 0;
        // Either equals esc, or lies beyond it, so the loop moves on in both cases.
        const qsizetype end = sequenceEnd(text, text.size(), esc, rendition, paramsFrom, paramsTo);
        if (end == esc) {
            out.append(QChar(kEsc)); // no sequence: the ESC shows, and what follows it
            from = esc + 1;
            continue;
        }
        if (rendition && runs) {
            const Style before = style;
            applyRendition(text.mid(paramsFrom, paramsTo - paramsFrom), style);
            if (style != before) {
                // Columns count UTF-16 units of the text without its escapes. Runs are kept
                // minimal: one run a column, neighbours that differ, and no plain run at the
                // front. Red and then reset with no text between first puts red at the column,
                // then replaces it with plain, which is dropped again. runs must come in empty,
                // since its last entry is compared with.
                const int column = static_cast<int>(out.size());
                if (!runs->empty() && runs->back().start == column)
                    runs->back().style = style;
                else
                    runs->push_back({column, style});
                if (runs->size() >= 2 && (*runs)[runs->size() - 2].style == style)
                    runs->pop_back(); // set and undone with no text between
                else if (runs->size() == 1 && style.isPlain())
                    runs->clear();
            }
        }
        from = end;
    }
    return out;
}

void appendWithoutEscapes(const char* data, std::size_t size, std::string& out)
{
    // The same scan as in withoutEscapes(), with the renditions ignored. out is added to, not
    // emptied first.
    const std::string_view bytes(data, size);
    const auto n = static_cast<qsizetype>(size);
    qsizetype from = 0;
    while (from < n) {
        const std::size_t esc = bytes.find(static_cast<char>(kEsc), static_cast<std::size_t>(from));
        if (esc == std::string_view::npos) {
            out.append(bytes.substr(static_cast<std::size_t>(from)));
            break;
        }
        out.append(bytes.substr(static_cast<std::size_t>(from), esc - static_cast<std::size_t>(from)));
        bool rendition = false;
        qsizetype paramsFrom = 0;
        qsizetype paramsTo = 0;
        const qsizetype end = sequenceEnd(bytes, n, static_cast<qsizetype>(esc), rendition, paramsFrom, paramsTo);
        if (end == static_cast<qsizetype>(esc)) {
            out.push_back(static_cast<char>(kEsc));
            from = end + 1;
        } else {
            from = end;
        }
    }
}

std::uint32_t indexedRgb(int index)
{
    // The common xterm values of the 16.
    static constexpr std::array<std::uint32_t, 16> basic{
        0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
        0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    if (index < 16)
        return basic[static_cast<std::size_t>(std::max(index, 0))];
    if (index < 232) {
        // A cube of 6 by 6 by 6 with the levels 0, 95, 135, 175, 215 and 255. Index 208 gives i =
        // 192, so the steps are 5, 2 and 0 and the colour is 0xFF8700.
        const int i = index - 16;
        const auto level = [](int v) { return static_cast<std::uint32_t>(v == 0 ? 0 : 55 + 40 * v); };
        return level(i / 36) << 16 | level(i / 6 % 6) << 8 | level(i % 6);
    }
    // 24 greys from 0x080808 at 232 to 0xEEEEEE at 255; a larger index counts as 255, as a
    // negative one above counts as 0.
    const auto grey = static_cast<std::uint32_t>(8 + 10 * (std::min(index, 255) - 232));
    return grey << 16 | grey << 8 | grey;
}

} // namespace terminal
