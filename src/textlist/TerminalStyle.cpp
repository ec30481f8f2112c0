/*
 * Resolves a terminal style into the colours and font to draw it with. Fonts are built once in the
 * constructor and looked up by index; colours are worked out at each call, an invalid QColor
 * meaning that the style names none.
 */
#include "TerminalStyle.h"

namespace textlist {

namespace {

QColor halfway(const QColor& a, const QColor& b)
{
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

} // namespace

TerminalStyle::TerminalStyle(const QFont& font, QColor text, QColor base) : text_(text), base_(base)
{
    // The index is a set of bits, 1 bold, 2 italic, 4 underline, and font() must build it the same
    // way: 5 is bold and underlined, 0 plain.
    for (std::size_t i = 0; i < fonts_.size(); ++i) {
        QFont f = font;
        f.setBold(i & 1);
        f.setItalic(i & 2);
        f.setUnderline(i & 4);
        f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::PreferNoShaping));
        fonts_[i] = f;
    }
}

QColor TerminalStyle::colour(const terminal::Colour& colour)
{
    switch (colour.kind) {
    case terminal::Colour::Kind::Indexed: return QColor::fromRgb(terminal::indexedRgb(static_cast<int>(colour.value)));
    case terminal::Colour::Kind::Rgb: return QColor::fromRgb(colour.value);
    case terminal::Colour::Kind::Default: break;
    }
    return {};
}

QColor TerminalStyle::foreground(const terminal::Style& style) const
{
    const terminal::Colour& named = style.reverse ? style.background : style.foreground;
    QColor fore = colour(named);
    if (!fore.isValid())
        fore = style.reverse ? base_ : text_;
    // Faint comes after reverse, so the mix is with the background drawn: a channel of 200 over
    // 100 gives 150.
    if (style.faint) {
        const QColor back = background(style);
        fore = halfway(fore, back.isValid() ? back : base_);
    }
    return fore;
}

QColor TerminalStyle::background(const terminal::Style& style) const
{
    if (!style.reverse)
        return colour(style.background);
    const QColor back = colour(style.foreground);
    return back.isValid() ? back : text_;
}

const QFont& TerminalStyle::font(const terminal::Style& style) const
{
    return fonts_[(style.bold ? 1 : 0) | (style.italic ? 2 : 0) | (style.underline ? 4 : 0)];
}

} // namespace textlist
