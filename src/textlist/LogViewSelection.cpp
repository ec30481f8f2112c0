// The selection and what it copies: the text of the lines as shown, within the copy limit.
#include "LogView.h"

#include "LineText.h"
#include "desktop/MessageBox.h"

#include <QApplication>
#include <QClipboard>
#include <algorithm>

namespace textlist {

QString LogView::lineText(std::int64_t line)
{
    const QString text = shownText(listedLine(line, kDisplayBytes), escapes_);
    listing_->reportGoneBytes();
    return text;
}

QString LogView::text()
{
    QString all;
    for (std::int64_t i = 0; i < rowCount(); ++i) {
        if (i > 0)
            all += QLatin1Char('\n');
        all += shownText(listedLine(lineAtRow(i), static_cast<std::size_t>(kCopyLimitBytes)), escapes_);
    }
    listing_->reportGoneBytes();
    return all;
}

TextSelection LogView::selection() const
{
    TextSelection out;
    if (!selection_.isEmpty() && rowCount() > 0) {
        const auto toLine = [this](TextPoint p) {
            return TextPoint{lineAtRow(std::min(p.line, rowCount() - 1)), p.column};
        };
        out.selectRange(toLine(selection_.begin()), toLine(selection_.end()));
    }
    return out;
}

void LogView::selectAll()
{
    selection_.selectAll(rowCount());
    viewport()->update();
}

void LogView::selectRange(TextPoint from, TextPoint to)
{
    selection_.selectRange({rowOfLine(from.line), from.column}, {rowOfLine(to.line), to.column});
    viewport()->update();
}

QString LogView::selectedText()
{
    QString out;
    if (selection_.isEmpty() || rowCount() == 0)
        return out;
    const std::int64_t last = std::min(selection_.end().line, rowCount() - 1);
    for (std::int64_t line = selection_.begin().line; line <= last; ++line) {
        // Of the last line, only as much is read as its selected columns can take (a UTF-16
        // unit comes from at most 3 bytes); where hidden escapes took some of those bytes, whole.
        const TextPoint end = selection_.end();
        const std::int64_t needed = line == end.line && end.column != TextPoint::kLineEnd ? 3 * std::int64_t{end.column} + 4
                                                                                          : kCopyLimitBytes;
        lines::ListedLine listed = listedLine(lineAtRow(line), static_cast<std::size_t>(std::min(needed, kCopyLimitBytes)));
        if (listed.cut && escapes_ == terminal::Escapes::Hidden && listed.text.contains(QChar(0x1B)))
            listed = listedLine(lineAtRow(line), static_cast<std::size_t>(kCopyLimitBytes));
        const QString text = shownText(listed, escapes_);
        int from = 0;
        int to = 0;
        selection_.columnsOn(line, static_cast<int>(text.size()), from, to);
        out += text.mid(from, to - from);
        if (line < selection_.end().line && line < rowCount() - 1)
            out += QLatin1Char('\n');
    }
    listing_->reportGoneBytes();
    return out;
}

void LogView::copy()
{
    if (selection_.isEmpty() || rowCount() == 0)
        return;
    const std::int64_t bytes = selectedBytes();
    if (bytes > kCopyLimitBytes) {
        desktop::showMessageBox(this,
                                 tr("The selection is too large to copy (%1 MiB; at most %2 MiB at a time).")
                                     .arg(bytes / (1024 * 1024))
                                     .arg(kCopyLimitBytes / (1024 * 1024)),
                                 QApplication::applicationName());
        return;
    }
    QApplication::clipboard()->setText(selectedText());
}

// How many bytes of the file the selection covers: exact for 8-bit text and ASCII, an estimate
// within a small factor for other UTF-8 (columns are UTF-16 units). A line whose bytes are gone
// counts as its mark.
std::int64_t LogView::selectedBytes()
{
    const TextPoint b = selection_.begin();
    const TextPoint e = selection_.end();
    const std::int64_t last = std::min(e.line, rowCount() - 1);
    const auto lineBytes = [this](std::int64_t row) -> std::int64_t {
        if (rows_)
            return rows_->bytesOfRows(lineAtRow(row), lineAtRow(row)) - 1;
        const std::optional<lines::LineSpan> s = listing_->span(lineAtRow(row));
        return s ? s->stop - s->start : goneLineMark().size();
    };
    const auto clampColumn = [](int column, std::int64_t length) { return std::min<std::int64_t>(column, length); };
    std::int64_t bytes = 0;
    if (b.line == last) {
        const std::int64_t length = lineBytes(last);
        bytes = std::max<std::int64_t>(0, clampColumn(e.column, length) - clampColumn(b.column, length));
    } else {
        bytes = std::max<std::int64_t>(0, lineBytes(b.line) - b.column) + 1 + clampColumn(e.column, lineBytes(last));
        if (last - b.line > 1)
            bytes += bytesBetween(lineAtRow(b.line + 1), lineAtRow(last - 1));
    }
    listing_->reportGoneBytes();
    return bytes;
}

// The bytes of the shown lines from first to last, each with its line end. Unfiltered they are
// one stretch of the file; filtered, the matching lines among them are counted one by one,
// which are the lines shown or the ones left out of the stretch.
std::int64_t LogView::bytesBetween(std::int64_t first, std::int64_t last)
{
    if (rows_ && (!rowMap_ || rowMap_->show() == search::Show::All))
        return rows_->bytesOfRows(first, last);
    if (rows_) {
        // Filtered rows given: counted as the runs of rows shown, or the matches left out.
        std::int64_t bytes = 0;
        if (rowMap_->showsContext()) {
            rowMap_->forEachRun(first, last, rows_->rowCount(), [&](std::int64_t runFirst, std::int64_t runLast) {
                bytes += rows_->bytesOfRows(runFirst, runLast);
            });
            return bytes;
        }
        const search::LineSet& matches = rowMap_->matches();
        for (std::size_t i = matches.lowerBound(first); i < matches.size() && matches.at(i) <= last; ++i)
            bytes += rows_->bytesOfRows(matches.at(i), matches.at(i));
        return rowMap_->show() == search::Show::Matching ? bytes
                                                         : std::max<std::int64_t>(0, rows_->bytesOfRows(first, last) - bytes);
    }
    const std::optional<lines::LineSpan> from = listing_->span(first);
    const std::optional<lines::LineSpan> to = listing_->span(last);
    // Gone lines: the whole list bounds what they can hold.
    const std::int64_t stretch = from && to ? to->stop - from->start + 1 : listing_->lines().end() - listing_->lines().first();
    if (!rowMap_ || rowMap_->show() == search::Show::All)
        return stretch;
    if (rowMap_->showsContext()) {
        // Context groups: each run of consecutive shown lines is one stretch of the file.
        std::int64_t bytes = 0;
        rowMap_->forEachRun(first, last, listing_->lineCount(), [&](std::int64_t runFirst, std::int64_t runLast) {
            const std::optional<lines::LineSpan> a = listing_->span(runFirst);
            const std::optional<lines::LineSpan> b = listing_->span(runLast);
            if (a && b) {
                bytes += b->stop - a->start + 1;
                return;
            }
            for (std::int64_t line = runFirst; line <= runLast; ++line) {
                const std::optional<lines::LineSpan> s = listing_->span(line);
                bytes += (s ? s->stop - s->start : goneLineMark().size()) + 1;
            }
        });
        return bytes;
    }
    const search::LineSet& matches = rowMap_->matches();
    std::int64_t matched = 0;
    for (std::size_t i = matches.lowerBound(first); i < matches.size() && matches.at(i) <= last; ++i) {
        const std::optional<lines::LineSpan> s = listing_->span(matches.at(i));
        matched += (s ? s->stop - s->start : goneLineMark().size()) + 1;
    }
    return rowMap_->show() == search::Show::Matching ? matched : std::max<std::int64_t>(0, stretch - matched);
}

void LogView::offerSelection()
{
    // The X11 primary selection, for pasting with the middle button; silently skipped when
    // the selection is larger than a copy may be.
    QClipboard* clipboard = QApplication::clipboard();
    if (!clipboard->supportsSelection() || selection_.isEmpty() || rowCount() == 0)
        return;
    if (selectedBytes() <= kCopyLimitBytes)
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void LogView::moveSelection(const std::function<std::int64_t(std::int64_t row)>& rowAfter)
{
    if (selection_.isEmpty())
        return;
    const TextPoint begin = selection_.begin();
    const TextPoint end = selection_.end();
    selection_.selectRange({rowAfter(begin.line), begin.column}, {rowAfter(end.line), end.column});
}

void LogView::clearSelection()
{
    selection_.clear();
    viewport()->update();
}

} // namespace textlist
