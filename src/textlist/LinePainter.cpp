#include "LinePainter.h"

#include "LineLayout.h"
#include "LineText.h"
#include "ListPalette.h"
#include "platform/Contrast.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace textlist {

namespace {

constexpr int kLeftMargin = 2;
const QString kCutMark = QStringLiteral("\u2026");

// Draws text from column `from` to `to` at the layout's positions, one run between tabs at a time.
void drawRun(QPainter& p, const QString& text, const LineLayout& layout, int from, int to, qreal x0, qreal baseline)
{
    int runStart = from;
    for (int i = from; i <= to; ++i) {
        if (i == to || text[i] == QLatin1Char('\t')) {
            if (i > runStart)
                p.drawText(QPointF(x0 + layout.x(runStart), baseline), text.mid(runStart, i - runStart));
            runStart = i + 1;
        }
    }
}

// Columns from..to but those from skipFrom to skipTo (the selection, drawn on its own).
void drawRunOutside(QPainter& p, const QString& text, const LineLayout& layout, int from, int to, int skipFrom,
                    int skipTo, qreal x0, qreal baseline)
{
    if (skipTo <= skipFrom) {
        drawRun(p, text, layout, from, to, x0, baseline);
        return;
    }
    drawRun(p, text, layout, from, std::clamp(skipFrom, from, to), x0, baseline);
    drawRun(p, text, layout, std::clamp(skipTo, from, to), to, x0, baseline);
}

// Text colours made to read on a background, remembered for one paint: a screen shows few pairs.
// A colour of its own (a rule's) changes least; the list's text, where it does not read, takes
// black or white.
class ReadableInks {
public:
    QColor on(const QColor& text, const QColor& back)
    {
        for (const Pair& p : pairs_)
            if (p.text == text && p.back == back)
                return p.readable;
        pairs_.push_back({text, back, platform::readableOn(text, back)});
        return pairs_.back().readable;
    }
    static QColor clearOn(const QColor& text, const QColor& back)
    {
        return platform::contrastRatio(text, back) >= platform::kTextContrast ? text : platform::clearestOn(back);
    }

private:
    struct Pair {
        QColor text;
        QColor back;
        QColor readable;
    };
    std::vector<Pair> pairs_;
};

} // namespace

qreal paintLines(QPainter& painter, const PaintFrame& frame, lines::FileLines& lines, const TextSelection& selection,
                 std::size_t maxBytes, const LineMarks* marks, const LineColours* colours, const search::RowMap* rowMap)
{
    std::vector<MarkedSpan> spans;
    const ListInks inks = ListInks::of(frame.palette);
    ReadableInks readable;
    painter.fillRect(frame.area, inks.base);
    painter.setFont(frame.font);
    const QFontMetricsF metrics(frame.font);
    const CharAdvances advances(metrics);
    const qreal x0 = kLeftMargin - frame.xOffset;
    qreal widest = 0;

    const int rows = frame.area.height() / frame.lineHeight + 1;
    const std::int64_t rowCount = rowMap ? rowMap->rowCount(lines.lineCount()) : lines.lineCount();
    for (int row = 0; row < rows; ++row) {
        const std::int64_t shownRow = frame.topLine + row;
        if (shownRow >= rowCount)
            break;
        const std::int64_t line = rowMap ? rowMap->lineAt(shownRow) : shownRow;
        const lines::ListedLine listed = lines.lineText(line, maxBytes);
        const QString text = shownText(listed);
        const LineLayout layout(text, advances);
        // A line cut on screen ends in a dimmed cut mark, drawn after its text.
        const qreal cutMarkWidth = listed.cut ? metrics.horizontalAdvance(kCutMark) : 0;
        widest = std::max(widest, layout.width() + cutMarkWidth);
        const qreal top = frame.area.top() + row * frame.lineHeight;
        const qreal baseline = top + metrics.ascent();
        QColor lineBack = inks.base;
        QColor lineText = listed.gone ? inks.dimmed : inks.text;
        if (colours && !listed.gone) {
            QColor fore;
            QColor back;
            if (colours->colourLine(text, fore, back)) {
                if (back.isValid()) {
                    lineBack = inks.lineBack(back);
                    painter.fillRect(QRectF(frame.area.left(), top, frame.area.width(), frame.lineHeight), lineBack);
                }
                lineText = fore.isValid() ? readable.on(fore, lineBack) : ReadableInks::clearOn(inks.text, lineBack);
            }
        }
        spans.clear();
        if (marks)
            marks->marksOn(line, text, spans);
        for (const MarkedSpan& m : spans)
            painter.fillRect(QRectF(x0 + layout.x(m.start), top, layout.x(m.start + m.length) - layout.x(m.start),
                                    frame.lineHeight),
                             m.current ? inks.currentMatchBack : inks.matchBack);

        int from = 0;
        int to = 0;
        selection.columnsOn(shownRow, static_cast<int>(text.size()), from, to);
        const bool selectsLineEnd =
            !selection.isEmpty() && shownRow >= selection.begin().line && shownRow < selection.end().line;

        // The text between the marks in the line's colour, that on each mark in one that reads there.
        const int length = static_cast<int>(text.size());
        int plainFrom = 0;
        painter.setPen(lineText);
        for (const MarkedSpan& m : spans) {
            if (m.start > plainFrom)
                drawRunOutside(painter, text, layout, plainFrom, m.start, from, to, x0, baseline);
            plainFrom = std::max(plainFrom, m.start + m.length);
        }
        if (length > plainFrom)
            drawRunOutside(painter, text, layout, plainFrom, length, from, to, x0, baseline);
        for (const MarkedSpan& m : spans) {
            painter.setPen(ReadableInks::clearOn(lineText, m.current ? inks.currentMatchBack : inks.matchBack));
            drawRunOutside(painter, text, layout, m.start, m.start + m.length, from, to, x0, baseline);
        }
        if (listed.cut) {
            painter.setPen(readable.on(inks.dimmed, lineBack));
            painter.drawText(QPointF(x0 + layout.width(), baseline), kCutMark);
        }
        if (to > from || selectsLineEnd) {
            // A selected line end shows as a blank a space wide.
            const qreal right = x0 + layout.x(to) + (selectsLineEnd && to == text.size() ? metrics.horizontalAdvance(' ') : 0);
            painter.fillRect(QRectF(x0 + layout.x(from), top, right - (x0 + layout.x(from)), frame.lineHeight),
                             inks.selectedBack);
            painter.setPen(inks.selectedText);
            drawRun(painter, text, layout, from, to, x0, baseline);
        }
    }
    return widest + 2 * kLeftMargin;
}

} // namespace textlist
