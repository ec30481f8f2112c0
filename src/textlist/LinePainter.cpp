#include "LinePainter.h"

#include "Contrast.h"
#include "LineLayout.h"
#include "LineText.h"
#include "ListPalette.h"
#include "TerminalStyle.h"
#include "desktop/Contrast.h"
#include "search/ShownText.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QPainter>
#include <algorithm>
#include <optional>

namespace textlist {

namespace {

constexpr int kLeftMargin = 2;
const QString kCutMark = QStringLiteral("\u2026");

// Draws plain runs as the font's glyphs put at the layout's positions: no shaping, which is
// most of what drawing text costs, and a full screen of rows is painted within a frame. A run
// with a character the font lacks (drawn from a fallback font), or in a decorated font, is
// left to drawText.
class GlyphRuns {
public:
    bool draw(QPainter& p, const QString& text, const LineLayout& layout, int from, int to, qreal x0, qreal baseline)
    {
        const QFont& font = p.font();
        if (font.underline() || font.strikeOut() || font.overline())
            return false;
        if (!rawFor_ || *rawFor_ != font) {
            rawFor_ = font;
            raw_ = QRawFont::fromFont(font);
        }
        if (!raw_.isValid())
            return false;
        const int n = to - from;
        glyphs_.resize(n);
        int count = n;
        if (!raw_.glyphIndexesForChars(text.constData() + from, n, glyphs_.data(), &count) || count != n)
            return false;
        positions_.resize(n);
        for (int i = 0; i < n; ++i) {
            if (glyphs_[i] == 0 || text[from + i].isSurrogate())
                return false;
            positions_[i] = QPointF(x0 + layout.x(from + i), baseline);
        }
        QGlyphRun run;
        run.setRawFont(raw_);
        run.setGlyphIndexes(glyphs_);
        run.setPositions(positions_);
        p.drawGlyphRun(QPointF(0, 0), run);
        return true;
    }

private:
    std::optional<QFont> rawFor_;
    QRawFont raw_;
    QList<quint32> glyphs_;
    QList<QPointF> positions_;
};

// Draws text from column `from` to `to` at the layout's positions, one run between tabs at a
// time, or each character at its place when the font's advances are not the layout's (bold,
// italic), so columns stay where selection and the pointer find them.
void drawRun(QPainter& p, GlyphRuns& glyphs, const QString& text, const LineLayout& layout, int from, int to, qreal x0,
             qreal baseline, bool eachChar)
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
            if (i > runStart && !glyphs.draw(p, text, layout, runStart, i, x0, baseline))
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
        pairs_.push_back({text, back, desktop::readableOn(text, back)});
        return pairs_.back().readable;
    }
    static QColor clearOn(const QColor& text, const QColor& back)
    {
        return desktop::contrastRatio(text, back) >= desktop::kTextContrast ? text : desktop::clearestOn(back);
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

std::vector<int> wrappedRows(const lines::ListedLine& listed, const QString& text, const LineLayout& layout,
                             const QFontMetricsF& metrics, qreal wrapWidth)
{
    if (wrapWidth <= 0)
        return {0};
    return wrapColumns(text, layout, wrapWidth, listed.cut ? metrics.horizontalAdvance(kCutMark) : 0);
}

qreal paintLines(QPainter& painter, const PaintFrame& frame, const LineTextOf& textOf, std::int64_t lineCount,
                 const TextSelection& selection,
                 std::size_t maxBytes, terminal::Escapes escapes, const LineMarks* marks, const LineColours* colours,
                 const search::RowMap* rowMap)
{
    std::vector<MarkedSpan> spans;
    std::vector<terminal::StyleRun> runs;
    std::vector<int> cuts;
    const ListInks inks = ListInks::of(frame.palette);
    ReadableInks readable;
    GlyphRuns glyphs;
    painter.fillRect(frame.area, inks.base);
    const QFontMetricsF metrics(frame.font);
    const CharAdvances advances(metrics);
    const qreal x0 = kLeftMargin + frame.indent - frame.xOffset;
    const TerminalStyle terminalStyle(frame.font, inks.text, inks.base);
    const QFont* currentFont = &terminalStyle.plainFont();
    painter.setFont(*currentFont);
    qreal widest = 0;
    // With context, the lines around the matches are drawn lighter, and a dashed rule marks
    // where lines are left out between two groups.
    const bool context = rowMap && rowMap->showsContext();
    std::vector<qreal> gaps;
    std::int64_t previousLine = context && frame.topLine > 0 ? rowMap->lineAt(frame.topLine - 1) : -1;
    if (frame.tops)
        frame.tops->clear();
    if (frame.lastRow)
        *frame.lastRow = frame.topLine - 1;

    const int rows = frame.area.height() / frame.lineHeight + 1;
    const std::int64_t rowCount = rowMap ? rowMap->rowCount(lineCount) : lineCount;
    int screenRow = 0; // where the next line's first row goes (negative: above the area)
    for (std::int64_t shownRow = frame.topLine; screenRow < rows && shownRow < rowCount; ++shownRow) {
        const std::int64_t line = rowMap ? rowMap->lineAt(shownRow) : shownRow;
        const lines::ListedLine listed = textOf(line, maxBytes);
        runs.clear();
        const bool styled = !listed.gone && escapes == terminal::Escapes::Hidden && listed.text.contains(QChar(0x1B));
        const QString text = styled ? search::withVisibleControls(terminal::withoutEscapes(listed.text, &runs))
                                    : shownText(listed, escapes);
        const LineLayout layout(text, advances);
        // A wrapped line's rows: row r holds columns [starts[r], starts[r + 1]) at the left
        // edge, screenRow + r rows down.
        const std::vector<int> starts = wrappedRows(listed, text, layout, metrics, frame.wrapWidth);
        const int wrapped = static_cast<int>(starts.size());
        if (shownRow == frame.topLine)
            screenRow = -std::clamp(frame.topSkip, 0, wrapped - 1);
        const int lineRow = screenRow;
        screenRow += wrapped;
        const int firstShown = std::max(0, -lineRow);
        const int lastShown = std::min(wrapped, rows - lineRow) - 1;
        const auto rowTop = [&](int r) { return frame.area.top() + qreal(lineRow + r) * frame.lineHeight; };
        const auto rowX = [&](int r) { return x0 - layout.x(starts[static_cast<std::size_t>(r)]); };
        const auto rowEnd = [&](int r) { return r + 1 < wrapped ? starts[static_cast<std::size_t>(r) + 1] : layout.size(); };
        // Fills columns [a, b) of the line on each shown row they reach.
        const auto fillColumns = [&](int a, int b, const QColor& colour) {
            if (b <= a)
                return;
            for (int r = std::max(firstShown, wrappedRowOf(starts, a)); r <= lastShown && starts[r] < b; ++r) {
                const int from = std::max(a, starts[static_cast<std::size_t>(r)]);
                const int to = std::min(b, rowEnd(r));
                if (to > from)
                    painter.fillRect(QRectF(rowX(r) + layout.x(from), rowTop(r), layout.x(to) - layout.x(from),
                                            frame.lineHeight),
                                     colour);
            }
        };

        if (lineRow >= 0) {
            if (context && previousLine >= 0 && line != previousLine + 1)
                gaps.push_back(rowTop(0));
            if (frame.tops)
                frame.tops->push_back({shownRow, static_cast<int>(rowTop(0))});
        }
        previousLine = line;
        if (frame.lastRow)
            *frame.lastRow = shownRow;
        // A line cut on screen ends in a dimmed cut mark, drawn after its text.
        const qreal cutMarkWidth = listed.cut ? metrics.horizontalAdvance(kCutMark) : 0;
        widest = std::max(widest, layout.width() + cutMarkWidth);
        const int size = static_cast<int>(text.size());
        QColor lineBack = inks.base;
        QColor lineText = listed.gone ? inks.dimmed : inks.text;
        if (colours && !listed.gone) {
            QColor fore;
            QColor back;
            if (colours->colourLine(text, fore, back)) {
                if (back.isValid()) {
                    lineBack = inks.lineBack(back);
                    painter.fillRect(QRectF(frame.area.left(), rowTop(firstShown), frame.area.width(),
                                            qreal(lastShown - firstShown + 1) * frame.lineHeight),
                                     lineBack);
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
            if (back.isValid())
                fillColumns(runs[i].start, i + 1 < runs.size() ? runs[i + 1].start : size, back);
        }
        if (context && !rowMap->isMatch(line))
            lineText = lighterText(lineText, lineBack);
        spans.clear();
        if (marks)
            marks->marksOn(line, text, spans);
        for (const MarkedSpan& m : spans)
            fillColumns(m.start, m.start + m.length, m.current ? inks.currentMatchBack : inks.matchBack);

        int from = 0;
        int to = 0;
        selection.columnsOn(shownRow, size, from, to);
        const bool selectsLineEnd =
            !selection.isEmpty() && shownRow >= selection.begin().line && shownRow < selection.end().line;
        fillColumns(from, to, inks.selectedBack);
        if (selectsLineEnd && to == size && wrapped - 1 <= lastShown) // a selected line end shows as a blank a space wide
            painter.fillRect(QRectF(rowX(wrapped - 1) + layout.x(to), rowTop(wrapped - 1), metrics.horizontalAdvance(' '),
                                    frame.lineHeight),
                             inks.selectedBack);

        // The text, in stretches of one style and colour on one row: split where a row, a run,
        // a mark or the selection begins or ends. Marked text keeps the list's colour, so it
        // reads on the mark.
        cuts.assign({0, size, from, to});
        cuts.insert(cuts.end(), starts.begin() + 1, starts.end());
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
            const int r = wrapped == 1 ? 0 : wrappedRowOf(starts, a);
            if (r < firstShown)
                continue;
            if (r > lastShown)
                break;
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
            drawRun(painter, glyphs, text, layout, a, b, rowX(r), rowTop(r) + metrics.ascent(), style && (style->bold || style->italic));
        }
        if (listed.cut && wrapped - 1 <= lastShown) {
            if (currentFont != &terminalStyle.plainFont()) {
                currentFont = &terminalStyle.plainFont();
                painter.setFont(*currentFont);
            }
            painter.setPen(readable.on(inks.dimmed, lineBack));
            painter.drawText(QPointF(rowX(wrapped - 1) + layout.width(), rowTop(wrapped - 1) + metrics.ascent()), kCutMark);
        }
    }
    if (!gaps.empty()) {
        QPen rule(lighterText(inks.text, inks.base), 1, Qt::DashLine);
        rule.setCosmetic(true);
        painter.setPen(rule);
        for (const qreal y : gaps)
            painter.drawLine(QPointF(frame.area.left(), y + 0.5), QPointF(frame.area.right() + 1, y + 0.5));
    }
    return widest + 2 * kLeftMargin + frame.indent;
}

} // namespace textlist
