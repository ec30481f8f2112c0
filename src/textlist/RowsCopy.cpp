#include "RowsCopy.h"

#include "LineText.h"
#include "lines/BlockCache.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace textlist {

QString copiedText(const lines::CopyPlan& plan, const TextSelection& selection, terminal::Escapes escapes,
                   std::int64_t maxLineBytes, const std::atomic<bool>& cancel, const std::function<void(int)>& progress,
                   std::int64_t expectedSize)
{
    // Each source is read through a block cache of this thread's own, which checks every block
    // it reads once and hands out only those that hold their listed bytes.
    std::vector<std::unique_ptr<lines::BlockCache>> readers;
    for (const lines::CopyPlan::Source& s : plan.sources) {
        readers.push_back(s.snapshot.bytes ? std::make_unique<lines::BlockCache>() : nullptr);
        if (readers.back())
            readers.back()->setSource(s.snapshot.bytes);
    }
    const std::int64_t rows = plan.rowCount();
    const TextPoint end = selection.end();
    std::int64_t row = selection.begin().line;
    const std::int64_t lastRow = row + rows - 1;
    int told = -1;
    QString out;
    out.reserve(static_cast<qsizetype>(std::max<std::int64_t>(0, expectedSize)));
    for (const lines::CopyPlan::Run& run : plan.runs) {
        const lines::CopyPlan::Source* source = run.source >= 0 ? &plan.sources[static_cast<std::size_t>(run.source)] : nullptr;
        lines::BlockCache* reader = source ? readers[static_cast<std::size_t>(run.source)].get() : nullptr;
        const auto read = [&](std::int64_t line, std::int64_t bytes) {
            if (!reader || line >= source->snapshot.index.lineCount())
                return lines::ListedLine{QString(), true, false};
            return lines::readListedLine(source->snapshot.index, *reader, source->snapshot.encodings, line,
                                         static_cast<std::size_t>(bytes));
        };
        for (std::int64_t line = run.first; line <= run.last; ++line, ++row) {
            if ((row & 1023) == 0) {
                if (cancel.load(std::memory_order_relaxed))
                    return out;
                if (const int percent = static_cast<int>(100 * (row - selection.begin().line) / std::max<std::int64_t>(1, rows));
                    progress && percent != told) {
                    told = percent;
                    progress(percent);
                }
            }
            // Of the last row, only as much is read as its selected columns can take (a UTF-16
            // unit comes from at most 3 bytes); where hidden escapes took some of those bytes, whole.
            const std::int64_t needed =
                row == end.line && end.column != TextPoint::kLineEnd ? 3 * std::int64_t{end.column} + 4 : maxLineBytes;
            lines::ListedLine listed = read(line, std::min(needed, maxLineBytes));
            if (listed.cut && escapes == terminal::Escapes::Hidden && listed.text.contains(QChar(0x1B)))
                listed = read(line, maxLineBytes);
            if (!listed.gone && !run.lead.isEmpty())
                listed.text.prepend(run.lead);
            const QString text = shownText(listed, escapes);
            int from = 0;
            int to = 0;
            selection.columnsOn(row, static_cast<int>(text.size()), from, to);
            out += QStringView(text).mid(from, to - from);
            if (row < lastRow)
                out += QLatin1Char('\n');
        }
    }
    return out;
}

} // namespace textlist
