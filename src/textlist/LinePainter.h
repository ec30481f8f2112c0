#pragma once
#include "LineColours.h"
#include "LineMarks.h"
#include "TextSelection.h"
#include "lines/FileLines.h"
#include "search/RowMap.h"
#include "terminal/Escapes.h"

#include <QFont>
#include <QPalette>
#include <QRect>
#include <cstdint>

class QPainter;

namespace textlist {

// What one paint of the list needs to know.
struct PaintFrame {
    QRect area;              // the viewport
    std::int64_t topLine = 0; // the top row (a line of the list unless rows are mapped)
    int lineHeight = 0;
    int xOffset = 0;         // horizontal scroll, pixels
    QFont font;
    QPalette palette;
};

// Draws the visible rows with the selection (in rows), and under their text the marks, if any,
// over the colours of the line, if any; rows show lines through the row map, when given (with
// context: the lines around the matches lighter, a dashed rule above each group after a gap).
// With escapes hidden, a line is drawn in the colours and styles its sequences name, unless the
// line's colours (a highlight rule) give it colours of their own. Returns the widest line
// drawn, in pixels.
qreal paintLines(QPainter& painter, const PaintFrame& frame, lines::FileLines& lines, const TextSelection& selection,
                 std::size_t maxBytes, terminal::Escapes escapes, const LineMarks* marks = nullptr,
                 const LineColours* colours = nullptr, const search::RowMap* rowMap = nullptr);

} // namespace textlist
