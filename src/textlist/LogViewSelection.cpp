// The selection and what it copies: the text of the lines as shown, within the copy limit.
#include "LogView.h"

#include "LineText.h"
#include "RowsCopy.h"
#include "RowsText.h"
#include "desktop/MessageBox.h"

#include <QApplication>
#include <QClipboard>
#include <algorithm>

namespace textlist {

// Gone lines are reported only after the text has been taken, since it is the read that finds
// their bytes missing.
QString LogView::lineText(std::int64_t line)
{
    const QString text = shownText(listedLine(line, kDisplayBytes), escapes_);
    base_->reportGone();
    return text;
}

QString LogView::text()
{
    // The copy limit bounds each line here, not the whole text.
    return allText(shown_, escapes_, kCopyLimitBytes);
}

// The selection is kept in rows, while callers get lines, so both ends are translated on the way
// out. An end past the last row, as selectAll() can leave by passing the row count, is first
// pulled back to the last row; an empty selection or list gives a default TextSelection.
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
    // Callers pass lines; the rows showing them are what is stored, with the columns unchanged.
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
    // Weighed from row lengths before any text is built, so an oversized selection is refused
    // without assembling it.
    const std::int64_t bytes = selectedBytes();
    if (bytes > kCopyLimitBytes) {
        desktop::showMessageBox(this,
                                 tr("The selection is too large to copy (%1 MiB; at most %2 MiB at a time).")
                                     .arg(bytes / (1024 * 1024))
                                     .arg(kCopyLimitBytes / (1024 * 1024)),
                                 QApplication::applicationName());
        return;
    }
    putSelection(QClipboard::Clipboard, bytes);
}

// Small selections, and those the rows cannot make a plan for, are built and set at once on the
// calling thread. Larger ones go to copyJob_, whose result reaches the clipboard in onFinished.
// Callers have already ruled out an empty selection or list and a size over the limit.
void LogView::putSelection(QClipboard::Mode mode, std::int64_t bytes)
{
    cancelCopy(); // a new copy drops the one running
    lines::CopyPlan plan;
    const std::int64_t last = std::min(selection_.end().line, rowCount() - 1);
    if (bytes <= copyOnWorkerBytes_ || !shown_.planRows(selection_.begin().line, last, plan)) {
        QApplication::clipboard()->setText(selectedText(), mode);
        return;
    }
    // The worker reads what the plan holds, as it was now; the window only sets the clipboard.
    copyJob_->onProgress = [this](int&& percent) {
        // Kept even while the cue is hidden, so that it has the current figure when it appears.
        copyPercent_ = percent;
        if (copyCueShown_)
            viewport()->update();
    };
    copyJob_->onFinished = [this, mode](const QString& text) {
        // Also stops the cue's timer, so a copy that finishes early does not bring the cue up
        // afterwards.
        cancelCopy();
        base_->reportGone(); // the worker's reads may have found listed bytes gone
        QApplication::clipboard()->setText(text, mode);
    };
    // Plan, selection and escapes are captured by value, so selecting something else meanwhile
    // does not alter the running copy. The size hint adds a sixteenth as slack: 16 MiB asks for
    // room for 17 Mi units.
    copyJob_->start([plan = std::move(plan), selection = selection_, escapes = escapes_, bytes](
                        const std::atomic<bool>& cancel, const search::LatestJob<int, QString>::Report& progress) {
        return copiedText(plan, selection, escapes, kCopyLimitBytes, cancel, [&progress](int percent) { progress(int{percent}); },
                          bytes + bytes / 16);
    });
    copyPercent_ = 0;
    copyCue_.start();
}

void LogView::cancelCopy()
{
    copyJob_->cancel();
    copyCue_.stop();
    if (copyCueShown_) {
        copyCueShown_ = false;
        viewport()->update();
    }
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
    if (const std::int64_t bytes = selectedBytes(); bytes <= kCopyLimitBytes)
        putSelection(QClipboard::Selection, bytes);
}

// Keeps the selection on its text when rows are renumbered: rowAfter maps an old row to its new
// one, and columns stay. It does not repaint; that is left to the caller.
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
