#pragma once
#include "FileLines.h"
#include "LineColours.h"
#include "LineMarks.h"
#include "TextSelection.h"

#include <QFont>
#include <QPalette>
#include <QRect>
#include <cstdint>

class QPainter;

namespace textlist {

// What one paint of the list needs to know.
struct PaintFrame {
    QRect area;              // the viewport
    std::int64_t topLine = 0;
    int lineHeight = 0;
    int xOffset = 0;         // horizontal scroll, pixels
    QFont font;
    QPalette palette;
};

// Draws the visible lines with the selection, and under their text the marks, if any, over
// the colours of the line, if any; returns the widest line drawn, in pixels.
qreal paintLines(QPainter& painter, const PaintFrame& frame, FileLines& lines, const TextSelection& selection,
                 std::size_t maxBytes, const LineMarks* marks = nullptr, const LineColours* colours = nullptr);

} // namespace textlist
