// The selection and what it copies: the text of the lines as shown, within the copy limit.
#include "LogView.h"

#include "LineText.h"
#include "RowsText.h"
#include "desktop/MessageBox.h"

#include <QApplication>
#include <QClipboard>
#include <algorithm>

namespace textlist {

QString LogView::lineText(std::int64_t line)
{
    const QString text = shownText(listedLine(line, kDisplayBytes), escapes_);
    base_->reportGone();
    return text;
}

QString LogView::text()
{
    return allText(shown_, escapes_, kCopyLimitBytes);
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
    return textlist::selectedText(shown_, selection_, escapes_, kCopyLimitBytes);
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

std::int64_t LogView::selectedBytes()
{
    return textlist::selectedBytes(shown_, selection_);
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
