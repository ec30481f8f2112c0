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
#include <functional>
#include <vector>

class QFontMetricsF;
class QPainter;

namespace textlist {

class LineLayout;

// Where a painted line's first screen row went.
struct LineTop {
    std::int64_t row = 0; // the row of the list
    int y = 0;
    bool operator==(const LineTop&) const = default;
};

// What one paint of the list needs to know.
struct PaintFrame {
    QRect area;              // the viewport
    std::int64_t topLine = 0; // the top row (a line of the list unless rows are mapped)
    int lineHeight = 0;
    int xOffset = 0;         // horizontal scroll, pixels
    QFont font;
    QPalette palette;
    qreal wrapWidth = 0;     // lines wrap at this width; 0: they don't
    int topSkip = 0;         // screen rows of the top line left above the area (wrapping)
    int indent = 0;          // room kept left of the text (for source marks)
    // Filled, when given, with the lines whose first row was painted, and the last row painted.
    std::vector<LineTop>* tops = nullptr;
    std::int64_t* lastRow = nullptr;
};

// Where the screen rows of a line start when wrapped at wrapWidth (see wrapColumns), a cut
// line keeping room for its cut mark; {0} when wrapWidth is 0.
std::vector<int> wrappedRows(const lines::ListedLine& listed, const QString& text, const LineLayout& layout,
                             const QFontMetricsF& metrics, qreal wrapWidth);

// Draws the visible rows with the selection (in rows), and under their text the marks, if any,
// over the colours of the line, if any; rows show lines through the row map, when given (with
// context: the lines around the matches lighter, a dashed rule above each group after a gap).
// With escapes hidden, a line is drawn in the colours and styles its sequences name, unless the
// line's colours (a highlight rule) give it colours of their own. With a wrap width, each line
// takes as many screen rows as it wraps to, the top line's first topSkip rows left out.
// Returns the widest line drawn, in pixels.
// The text of line (of at most maxBytes bytes), as the list has it.
using LineTextOf = std::function<lines::ListedLine(std::int64_t line, std::size_t maxBytes)>;

qreal paintLines(QPainter& painter, const PaintFrame& frame, const LineTextOf& textOf, std::int64_t lineCount,
                 const TextSelection& selection,
                 std::size_t maxBytes, terminal::Escapes escapes, const LineMarks* marks = nullptr,
                 const LineColours* colours = nullptr, const search::RowMap* rowMap = nullptr);

} // namespace textlist
