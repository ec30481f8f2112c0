#include "LinePainter.h"

#include "Contrast.h"
#include "LineLayout.h"
#include "LineText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace textlist {

namespace {

constexpr int kLeftMargin = 2;
const QString kCutMark = QStringLiteral("\u2026");

QColor halfway(const QColor& a, const QColor& b)
{
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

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

} // namespace

qreal paintLines(QPainter& painter, const PaintFrame& frame, lines::FileLines& lines, const TextSelection& selection,
                 std::size_t maxBytes, const LineMarks* marks, const LineColours* colours, const search::RowMap* rowMap)
{
    std::vector<MarkedSpan> spans;
    painter.fillRect(frame.area, frame.palette.color(QPalette::Base));
    painter.setFont(frame.font);
    const QFontMetricsF metrics(frame.font);
    const CharAdvances advances(metrics);
    const qreal x0 = kLeftMargin - frame.xOffset;
    const QColor textColor = frame.palette.color(QPalette::Text);
    const QColor dimmedColor = halfway(textColor, frame.palette.color(QPalette::Base));
    const QColor selectedBack = frame.palette.color(QPalette::Highlight);
    const QColor selectedText = frame.palette.color(QPalette::HighlightedText);
    qreal widest = 0;
    // With context, the lines around the matches are drawn lighter, and a dashed rule marks
    // where lines are left out between two groups.
    const bool context = rowMap && rowMap->showsContext();
    std::vector<qreal> gaps;
    std::int64_t previousLine = context && frame.topLine > 0 ? rowMap->lineAt(frame.topLine - 1) : -1;

    const int rows = frame.area.height() / frame.lineHeight + 1;
    const std::int64_t rowCount = rowMap ? rowMap->rowCount(lines.lineCount()) : lines.lineCount();
    for (int row = 0; row < rows; ++row) {
        const std::int64_t shownRow = frame.topLine + row;
        if (shownRow >= rowCount)
            break;
        const std::int64_t line = rowMap ? rowMap->lineAt(shownRow) : shownRow;
        if (context && previousLine >= 0 && line != previousLine + 1)
            gaps.push_back(frame.area.top() + row * frame.lineHeight);
        previousLine = line;
        const lines::ListedLine listed = lines.lineText(line, maxBytes);
        const QString text = shownText(listed);
        const LineLayout layout(text, advances);
        // A line cut on screen ends in a dimmed cut mark, drawn after its text.
        const qreal cutMarkWidth = listed.cut ? metrics.horizontalAdvance(kCutMark) : 0;
        widest = std::max(widest, layout.width() + cutMarkWidth);
        const qreal top = frame.area.top() + row * frame.lineHeight;
        const qreal baseline = top + metrics.ascent();
        QColor lineText = textColor;
        QColor lineBack = frame.palette.color(QPalette::Base);
        if (colours && !listed.gone) {
            QColor fore;
            QColor back;
            if (colours->colourLine(text, fore, back)) {
                if (back.isValid()) {
                    painter.fillRect(QRectF(frame.area.left(), top, frame.area.width(), frame.lineHeight), back);
                    lineBack = back;
                }
                if (fore.isValid())
                    lineText = fore;
            }
        }
        if (context && !rowMap->isMatch(line))
            lineText = lighterText(lineText, lineBack);
        if (marks) {
            spans.clear();
            marks->marksOn(line, text, spans);
            for (const MarkedSpan& m : spans)
                painter.fillRect(QRectF(x0 + layout.x(m.start), top, layout.x(m.start + m.length) - layout.x(m.start),
                                        frame.lineHeight),
                                 m.current ? QColor(0xFF, 0x96, 0x32) : QColor(0xFF, 0xE4, 0x5C));
        }

        int from = 0;
        int to = 0;
        selection.columnsOn(shownRow, static_cast<int>(text.size()), from, to);
        const bool selectsLineEnd =
            !selection.isEmpty() && shownRow >= selection.begin().line && shownRow < selection.end().line;

        painter.setPen(listed.gone ? dimmedColor : lineText);
        drawRun(painter, text, layout, 0, from, x0, baseline);
        drawRun(painter, text, layout, to, static_cast<int>(text.size()), x0, baseline);
        if (listed.cut) {
            painter.setPen(dimmedColor);
            painter.drawText(QPointF(x0 + layout.width(), baseline), kCutMark);
        }
        if (to > from || selectsLineEnd) {
            // A selected line end shows as a blank a space wide.
            const qreal right = x0 + layout.x(to) + (selectsLineEnd && to == text.size() ? metrics.horizontalAdvance(' ') : 0);
            painter.fillRect(QRectF(x0 + layout.x(from), top, right - (x0 + layout.x(from)), frame.lineHeight), selectedBack);
            painter.setPen(selectedText);
            drawRun(painter, text, layout, from, to, x0, baseline);
        }
    }
    if (!gaps.empty()) {
        QPen rule(lighterText(textColor, frame.palette.color(QPalette::Base)), 1, Qt::DashLine);
        rule.setCosmetic(true);
        painter.setPen(rule);
        for (const qreal y : gaps)
            painter.drawLine(QPointF(frame.area.left(), y + 0.5), QPointF(frame.area.right() + 1, y + 0.5));
    }
    return widest + 2 * kLeftMargin;
}

} // namespace textlist
