#pragma once
#include "terminal/Escapes.h"

#include <QColor>
#include <QFont>
#include <array>

namespace textlist {

// How the styles of terminal escape sequences are drawn in the list: their colours over the
// list's own text and base colours, reverse and faint applied, and the font each needs.
class TerminalStyle {
public:
    TerminalStyle(const QFont& font, QColor text, QColor base);

    // The text colour of style, and its background (invalid where it is the list's own).
    QColor foreground(const terminal::Style& style) const;
    QColor background(const terminal::Style& style) const;
    // The list's font made bold, italic, underlined as style says.
    const QFont& font(const terminal::Style& style) const;
    const QFont& plainFont() const { return fonts_[0]; }

    static QColor colour(const terminal::Colour& colour);

private:
    std::array<QFont, 8> fonts_;
    QColor text_;
    QColor base_;
};

} // namespace textlist
