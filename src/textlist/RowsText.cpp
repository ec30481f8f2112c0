/*
 * Turns listed rows into the text the list shows, and measures a selection without building that
 * text. The two text functions read row by row, pass each through shownText and join them with LF,
 * while selectedBytes works from row lengths, so a caller can weigh a selection before asking for
 * its text. Rows found gone are reported once, after the reads.
 */
#include "RowsText.h"

#include "LineText.h"

#include <algorithm>

namespace textlist {

QString allText(lines::ListedRows& rows, terminal::Escapes escapes, std::int64_t maxLineBytes)
{
    QString all;
    for (std::int64_t i = 0; i < rows.rowCount(); ++i) {
        if (i > 0)
            all += QLatin1Char('\n');
        all += shownText(rows.rowText(i, static_cast<std::size_t>(maxLineBytes)), escapes);
    }
    rows.reportGone();
    return all;
}

QString selectedText(lines::ListedRows& rows, const TextSelection& selection, terminal::Escapes escapes,
                     std::int64_t maxLineBytes)
{
    QString out;
    const std::int64_t count = rows.rowCount();
    if (selection.isEmpty() || count == 0)
        return out;
    const TextPoint end = selection.end();
    const std::int64_t last = std::min(end.line, count - 1);
    for (std::int64_t row = selection.begin().line; row <= last; ++row) {
        // Of the last row, only as much is read as its selected columns can take (a UTF-16
        // unit comes from at most 3 bytes); where hidden escapes took some of those bytes, whole.
        const std::int64_t needed =
            row == end.line && end.column != TextPoint::kLineEnd ? 3 * std::int64_t{end.column} + 4 : maxLineBytes;
        // An end column of 10 asks for at most 34 bytes of the last row.
        lines::ListedLine listed = rows.rowText(row, static_cast<std::size_t>(std::min(needed, maxLineBytes)));
        if (listed.cut && escapes == terminal::Escapes::Hidden && listed.text.contains(QChar(0x1B)))
            listed = rows.rowText(row, static_cast<std::size_t>(maxLineBytes));
        const QString text = shownText(listed, escapes);
        int from = 0;
        int to = 0;
        selection.columnsOn(row, static_cast<int>(text.size()), from, to);
        out += text.mid(from, to - from);
        // No LF follows the last row, whether the selection or the list ends there.
        if (row < end.line && row < count - 1)
            out += QLatin1Char('\n');
    }
    rows.reportGone();
    return out;
}

// Needs at least one row, since the last row's length is always asked for. Columns beyond a row's
// length count as its end.
std::int64_t selectedBytes(lines::ListedRows& rows, const TextSelection& selection)
{
    const TextPoint b = selection.begin();
    const TextPoint e = selection.end();
    const std::int64_t last = std::min(e.line, rows.rowCount() - 1);
    const auto clampColumn = [](int column, std::int64_t length) { return std::min<std::int64_t>(column, length); };
    std::int64_t bytes = 0;
    if (b.line == last) {
        const std::int64_t length = rows.rowBytes(last);
        bytes = std::max<std::int64_t>(0, clampColumn(e.column, length) - clampColumn(b.column, length));
    } else {
        // The 1 is the first row's line break: from column 5 of a 20-byte row to column 3 of the
        // next gives 15 + 1 + 3 = 19.
        bytes = std::max<std::int64_t>(0, rows.rowBytes(b.line) - b.column) + 1 + clampColumn(e.column, rows.rowBytes(last));
        if (last - b.line > 1)
            bytes += rows.bytesOfRows(b.line + 1, last - 1);
    }
    rows.reportGone();
    return bytes;
}

} // namespace textlist
