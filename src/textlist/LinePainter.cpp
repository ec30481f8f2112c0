#include "LinePainter.h"

#include "Contrast.h"
#include "LineLayout.h"
#include "LineText.h"
#include "ListPalette.h"
#include "TerminalStyle.h"
#include "platform/Contrast.h"
#include "search/ShownText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace textlist {

namespace {

constexpr int kLeftMargin = 2;
const QString kCutMark = QStringLiteral("\u2026");

// Draws text from column `from` to `to` at the layout's positions, one run between tabs at a
// time, or each character at its place when the font's advances are not the layout's (bold,
// italic), so columns stay where selection and the pointer find them.
void drawRun(QPainter& p, const QString& text, const LineLayout& layout, int from, int to, qreal x0, qreal baseline,
             bool eachChar)
{
    if (eachChar) {
        for (int i = from; i < to; ++i) {
            if (text[i] == QLatin1Char('\t'))
                continue;
            const int n = text[i].isHighSurrogate() && i + 1 < to ? 2 : 1;
            p.drawText(QPointF(x0 + layout.x(i), baseline), text.mid(i, n));
            i += n - 1;
        }
        return;
    }
    int runStart = from;
    for (int i = from; i <= to; ++i) {
        if (i == to || text[i] == QLatin1Char('\t')) {
            if (i > runStart)
                p.drawText(QPointF(x0 + layout.x(runStart), baseline), text.mid(runStart, i - runStart));
            runStart = i + 1;
        }
    }
}

// The style of the run that column lies in (none before the first run); at moves on with it.
const terminal::Style* styleAt(const std::vector<terminal::StyleRun>& runs, int column, std::size_t& at)
{
    while (at < runs.size() && runs[at].start <= column)
        ++at;
    return at == 0 ? nullptr : &runs[at - 1].style;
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
                 std::size_t maxBytes, terminal::Escapes escapes, const LineMarks* marks, const LineColours* colours,
                 const search::RowMap* rowMap)
{
    std::vector<MarkedSpan> spans;
    std::vector<terminal::StyleRun> runs;
    std::vector<int> cuts;
    const ListInks inks = ListInks::of(frame.palette);
    ReadableInks readable;
    painter.fillRect(frame.area, inks.base);
    const QFontMetricsF metrics(frame.font);
    const CharAdvances advances(metrics);
    const qreal x0 = kLeftMargin - frame.xOffset;
    const TerminalStyle terminalStyle(frame.font, inks.text, inks.base);
    const QFont* currentFont = &terminalStyle.plainFont();
    painter.setFont(*currentFont);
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
        runs.clear();
        const bool styled = !listed.gone && escapes == terminal::Escapes::Hidden && listed.text.contains(QChar(0x1B));
        const QString text = styled ? search::withVisibleControls(terminal::withoutEscapes(listed.text, &runs))
                                    : shownText(listed, escapes);
        const LineLayout layout(text, advances);
        // A line cut on screen ends in a dimmed cut mark, drawn after its text.
        const qreal cutMarkWidth = listed.cut ? metrics.horizontalAdvance(kCutMark) : 0;
        widest = std::max(widest, layout.width() + cutMarkWidth);
        const qreal top = frame.area.top() + row * frame.lineHeight;
        const qreal baseline = top + metrics.ascent();
        const int size = static_cast<int>(text.size());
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
                // A highlight rule's colours win over the line's own; its styles stay.
                if (back.isValid() || fore.isValid())
                    for (terminal::StyleRun& r : runs) {
                        r.style.foreground = r.style.background = {};
                        r.style.reverse = false;
                    }
            }
        }
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const QColor back = terminalStyle.background(runs[i].style);
            const int end = i + 1 < runs.size() ? runs[i + 1].start : size;
            if (back.isValid() && end > runs[i].start)
                painter.fillRect(QRectF(x0 + layout.x(runs[i].start), top, layout.x(end) - layout.x(runs[i].start),
                                        frame.lineHeight),
                                 back);
        }
        if (context && !rowMap->isMatch(line))
            lineText = lighterText(lineText, lineBack);
        spans.clear();
        if (marks)
            marks->marksOn(line, text, spans);
        for (const MarkedSpan& m : spans)
            painter.fillRect(QRectF(x0 + layout.x(m.start), top, layout.x(m.start + m.length) - layout.x(m.start),
                                    frame.lineHeight),
                             m.current ? inks.currentMatchBack : inks.matchBack);

        int from = 0;
        int to = 0;
        selection.columnsOn(shownRow, size, from, to);
        const bool selectsLineEnd =
            !selection.isEmpty() && shownRow >= selection.begin().line && shownRow < selection.end().line;
        if (to > from || selectsLineEnd) {
            // A selected line end shows as a blank a space wide.
            const qreal right = x0 + layout.x(to) + (selectsLineEnd && to == text.size() ? metrics.horizontalAdvance(' ') : 0);
            painter.fillRect(QRectF(x0 + layout.x(from), top, right - (x0 + layout.x(from)), frame.lineHeight),
                             inks.selectedBack);
        }

        // The text, in stretches of one style and colour: split where a run, a mark or the
        // selection begins or ends. Marked text keeps the list's colour, so it reads on the mark.
        cuts.assign({0, size, from, to});
        for (const terminal::StyleRun& r : runs)
            cuts.push_back(r.start);
        for (const MarkedSpan& m : spans)
            cuts.insert(cuts.end(), {m.start, m.start + m.length});
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        std::size_t runAt = 0;
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
            const int a = std::max(cuts[i], 0);
            const int b = std::min(cuts[i + 1], size);
            if (a >= b)
                continue;
            const terminal::Style* style = styleAt(runs, a, runAt);
            const bool selected = a >= from && a < to;
            const auto mark = std::find_if(spans.begin(), spans.end(),
                                           [a](const MarkedSpan& m) { return a >= m.start && a < m.start + m.length; });
            const bool marked = mark != spans.end();
            QColor pen = lineText;
            if (selected)
                pen = inks.selectedText;
            else if (marked)
                pen = ReadableInks::clearOn(lineText, mark->current ? inks.currentMatchBack : inks.matchBack);
            else if (style && !listed.gone)
                pen = style->foreground == terminal::Colour{} && !style->reverse && !style->faint
                          ? lineText
                          : terminalStyle.foreground(*style);
            const QFont& font = style ? terminalStyle.font(*style) : terminalStyle.plainFont();
            if (&font != currentFont) {
                painter.setFont(font);
                currentFont = &font;
            }
            painter.setPen(pen);
            drawRun(painter, text, layout, a, b, x0, baseline, style && (style->bold || style->italic));
        }
        if (listed.cut) {
            if (currentFont != &terminalStyle.plainFont()) {
                currentFont = &terminalStyle.plainFont();
                painter.setFont(*currentFont);
            }
            painter.setPen(readable.on(inks.dimmed, lineBack));
            painter.drawText(QPointF(x0 + layout.width(), baseline), kCutMark);
        }
    }
    if (!gaps.empty()) {
        QPen rule(lighterText(inks.text, inks.base), 1, Qt::DashLine);
        rule.setCosmetic(true);
        painter.setPen(rule);
        for (const qreal y : gaps)
            painter.drawLine(QPointF(frame.area.left(), y + 0.5), QPointF(frame.area.right() + 1, y + 0.5));
    }
    return widest + 2 * kLeftMargin;
}

} // namespace textlist
