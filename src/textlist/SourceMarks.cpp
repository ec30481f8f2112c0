#include "SourceMarks.h"

#include <QPainter>
#include <array>

namespace textlist {

QColor sourceColour(int source)
{
    // Told apart on light and dark lists alike, and by most colour-blind eyes for the first four.
    static const std::array<QColor, 8> colours{QColor(0x00, 0x72, 0xb2), QColor(0xe6, 0x9f, 0x00), QColor(0x00, 0x9e, 0x73),
                                               QColor(0xcc, 0x79, 0xa7), QColor(0x56, 0xb4, 0xe9), QColor(0xd5, 0x5e, 0x00),
                                               QColor(0xf0, 0xe4, 0x42), QColor(0x88, 0x88, 0x88)};
    return colours[static_cast<std::size_t>(source < 0 ? 0 : source) % colours.size()];
}

void paintSourceMarks(QPainter& painter, const PaintFrame& frame, const std::vector<LineTop>& tops, std::int64_t lastRow,
                      lines::ListedRows& rows, const std::function<std::int64_t(std::int64_t row)>& lineAt,
                      const std::function<int(std::int64_t row)>& screenRows)
{
    // Text scrolled sideways passes under the room: it is cleared first.
    const QRect room(frame.area.left(), frame.area.top(), frame.indent, frame.area.height());
    painter.fillRect(room, frame.palette.color(QPalette::Base));
    if (lastRow < frame.topLine)
        return;
    // Each painted row from its top down to the next row's top (the top row may start above).
    std::vector<LineTop> starts;
    if (tops.empty() || tops.front().row != frame.topLine)
        starts.push_back({frame.topLine, frame.area.top()});
    starts.insert(starts.end(), tops.begin(), tops.end());
    const int width = frame.indent - 2;
    for (std::size_t i = 0; i < starts.size() && starts[i].row <= lastRow; ++i) {
        const int top = starts[i].y;
        const int bottom = i + 1 < starts.size() ? starts[i + 1].y
                                                 : top + frame.lineHeight * screenRows(starts[i].row);
        painter.fillRect(QRect(room.left(), top, width, std::min(bottom, room.bottom() + 1) - top),
                         sourceColour(rows.sourceOf(lineAt(starts[i].row))));
    }
}

} // namespace textlist
