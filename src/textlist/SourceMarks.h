#pragma once
#include "LinePainter.h"
#include "lines/ListedRows.h"

#include <QColor>
#include <cstdint>
#include <functional>
#include <vector>

class QPainter;

namespace textlist {

// Room a list of rows from several sources keeps left of the text for their marks.
inline constexpr int kSourceMarkRoom = 7;

// The colour of a source's mark: hues far apart for the first few; more sources repeat them.
QColor sourceColour(int source);

// Draws, in the room left of the text, each painted row's mark in its source's colour: the
// rows are those a paint put on screen (tops, up to lastRow); screenRows tells how many screen
// rows a row takes, lineAt the line a row shows.
void paintSourceMarks(QPainter& painter, const PaintFrame& frame, const std::vector<LineTop>& tops, std::int64_t lastRow,
                      lines::ListedRows& rows, const std::function<std::int64_t(std::int64_t row)>& lineAt,
                      const std::function<int(std::int64_t row)>& screenRows);

} // namespace textlist
