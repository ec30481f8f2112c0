// What the overview strip tells of one of its pixel rows, and the line a click there shows:
// the lines of that bin found again, on a worker.
#include "OverviewStrip.h"

#include "BinMap.h"
#include "MarkBins.h"
#include "follow/Listing.h"
#include "textlist/LogView.h"
#include "textlist/SizeText.h"
#include "tools/LogFind.h"

#include <QToolTip>
#include <algorithm>
#include <utility>

namespace overview {

using textlist::LogView;
using textlist::grouped;

namespace {

// Hovering counts the lines of one bin; past this many it says "more than".
constexpr std::int64_t kCountLimit = 100000;

} // namespace

// Returns an empty text while the bin's rule lines are still being found: the first call starts
// look(), and a later one builds the text once looked_ holds this bin under the current basis().
// Without rules there is nothing to wait for and the text comes back at once.
QString OverviewStrip::describe(int bin)
{
    const BinMap map = binMap();
    if (map.empty() || bin < 0 || bin >= map.pixels())
        return {};
    if (anyRule_ && (lookBin_ != bin || lookBasis_ != basis() || !looked_)) {
        // A job already running for this bin is left alone: look() would replace then_ with
        // Nothing, and the tooltip or scroll waiting for the result would be lost.
        if (lookBin_ != bin || lookBasis_ != basis() || !lookJob_.isRunning())
            look(bin, Then::Nothing);
        return {};
    }
    const ShownRows shown(view_->rowMap(), view_->lineCount());
    const std::int64_t first = map.firstRow(bin);
    const std::int64_t end = map.endRow(bin);
    const std::int64_t firstLine = view_->fileLineNumber(shown.lineAt(first));
    const std::int64_t lastLine = view_->fileLineNumber(shown.lineAt(end - 1));
    QStringList parts;
    parts << (firstLine == lastLine ? tr("Line %1").arg(grouped(firstLine))
                                    : tr("Lines %1–%2").arg(grouped(firstLine), grouped(lastLine)))
                 .toHtmlEscaped();
    // A count that reached the limit means that many or more: 100000 is told as more than 99999,
    // while 99999 is still told as an exact number.
    const auto counted = [](std::int64_t n) {
        return n >= kCountLimit ? tr("more than %1").arg(grouped(kCountLimit - 1)) : grouped(n);
    };
    if (find_ && find_->matchCount() > 0) {
        const tools::LogFind* find = find_;
        const std::int64_t n =
            countMarked(shown, [find](std::int64_t line) { return find->nextMatchLine(line); }, first, end, kCountLimit);
        if (n > 0)
            parts << (n == 1 ? tr("1 match") : tr("%1 matches").arg(counted(n))).toHtmlEscaped();
    }
    for (std::size_t i = 0; looked_ && i < rules_.size() && i < looked_->counts.size(); ++i) {
        const std::int64_t n = looked_->counts[i];
        if (!rules_[i].colour.isValid() || n == 0)
            continue;
        // Both values go in through one arg() call, so a pattern text that itself holds %1 is not
        // substituted again. The text is escaped because the whole tooltip is rich text.
        parts << QStringLiteral("<span style=\"color:%1\">&#9632;</span> %2")
                     .arg(rules_[i].colour.name(),
                          (n == 1 ? tr("1 line: %1").arg(rules_[i].pattern.text)
                                  : tr("%1 lines: %2").arg(counted(n), rules_[i].pattern.text))
                              .toHtmlEscaped());
    }
    return QStringLiteral("<qt>") + parts.join(QStringLiteral("<br>")) + QStringLiteral("</qt>");
}

// The lines of one bin ---------------------------------------------------------------------

void OverviewStrip::look(int bin, Then then)
{
    const BinMap map = binMap();
    const lines::FileLines& lines = listing_->lines();
    // Set before the early return for a bin already found or being found, so a job started for one
    // purpose ends with the latest one asked for.
    then_ = then;
    if (map.empty() || bin < 0 || bin >= map.pixels())
        return;
    if (lookBin_ == bin && lookBasis_ == basis() && (looked_ || lookJob_.isRunning())) {
        if (looked_)
            onLooked(*looked_);
        return; // found already, or being found
    }
    lookJob_.cancel();
    looked_.reset();
    lookBin_ = bin;
    lookBasis_ = basis();
    const ShownRows shown(view_->rowMap(), view_->lineCount());
    const std::int64_t firstLine = shown.lineAt(map.firstRow(bin));
    const std::int64_t lastLine = shown.lineAt(map.endRow(bin) - 1);
    // With nothing to scan, an empty result is delivered at once instead of by the worker, so the
    // action in then_ still runs; a click can then fall back to the find's match.
    if (!anyRule_ || lines.lineCount() == 0 || lines.path().empty() || lastLine >= lines.lineCount()) {
        Look none;
        none.lines.resize(rules_.size());
        none.counts.assign(rules_.size(), 0);
        looked_ = std::move(none);
        onLooked(*looked_);
        return;
    }
    // Scanning can only begin at a checkpoint of the index, so the range runs from the one for
    // firstLine to the next one after lastLine, or to the list's end. It may hold lines outside
    // the bin, which the callback drops.
    const lines::LineIndex::LineStart start = lines.index().checkpointOf(firstLine);
    const std::optional<lines::LineIndex::LineStart> stop = lines.index().checkpointAfter(lastLine);
    const search::SearchRange range{start.offset, start.line, stop ? stop->offset : lines.end(), stop ? stop->line : -1};
    // With a filter the lines are kept, for the window to tell which it shows; else the first.
    const bool keep = view_->rowMap() != nullptr;
    // Everything the worker reads is captured by value here, so it does not touch the view or the
    // listing while it runs.
    lookJob_.start([patterns = patterns(), snapshot = lines.snapshot(start.line), range, escapes = view_->escapes(),
                    firstLine, lastLine, keep](const std::atomic<bool>& cancel, const std::function<void(int&&)>&) {
        Look found;
        found.lines.resize(patterns.size());
        found.counts.assign(patterns.size(), 0);
        scanRules(patterns, snapshot, range, escapes, cancel, [&](std::int64_t line, int rule) {
            if (line < firstLine || line > lastLine)
                return;
            const auto r = static_cast<std::size_t>(rule);
            auto& kept = found.lines[r];
            // Tested before the count is raised, so at most kLookLimit lines are kept for each
            // rule with a filter, and just the first without one. The count itself stops at the
            // limit.
            if (found.counts[r] < kLookLimit && (keep || kept.empty()))
                kept.push_back(line);
            found.counts[r] = std::min(kLookLimit, found.counts[r] + 1);
        });
        return found;
    });
}

// Takes a result from the worker, or looked_ itself when look() finds the bin already done,
// reduces it once to what the filter shows, then carries out the action that was waiting.
void OverviewStrip::onLooked(const Look& found)
{
    // When found is looked_ itself there is nothing to copy.
    if (!looked_ || &found != &*looked_)
        looked_ = found;
    // The lines of the bin the list shows, up to the limit of each rule.
    const search::RowMap* map = view_->rowMap();
    const std::int64_t listLines = view_->lineCount();
    // settled keeps this from running twice on one result. If 25 of 40 kept lines are shown, the
    // count becomes 25 and one line stays; a second pass would count that single line and report
    // 1.
    for (std::size_t i = 0; i < looked_->lines.size() && !looked_->settled; ++i) {
        std::vector<std::int64_t>& lines = looked_->lines[i];
        if (map) {
            lines.erase(std::remove_if(lines.begin(), lines.end(),
                                       [&](std::int64_t line) { return map->rowOf(line, listLines) < 0; }),
                        lines.end());
            looked_->counts[i] = static_cast<std::int64_t>(lines.size());
            lines.resize(std::min<std::size_t>(1, lines.size())); // the first is all that is kept
            lines.shrink_to_fit();
        }
    }
    looked_->settled = true;
    // Cleared before acting, so the same result delivered again does not repeat the scroll or
    // tooltip.
    const Then then = std::exchange(then_, Then::Nothing);
    if (then == Then::Show)
        showLineOf(lookBin_, thenFind_);
    else if (then == Then::Tell && underMouse()) {
        // Empty if the basis changed since the look began: describe() then starts a new look, and
        // no tooltip is shown for the old one.
        const QString text = describe(lookBin_);
        if (!text.isEmpty())
            QToolTip::showText(tellAt_, text, this);
    }
}

void OverviewStrip::showLineOf(int bin, bool findFirst)
{
    const BinMap map = binMap();
    if (map.empty() || bin < 0 || bin >= map.pixels())
        return;
    const ShownRows shown(view_->rowMap(), view_->lineCount());
    const std::int64_t first = map.firstRow(bin);
    const std::int64_t end = map.endRow(bin);
    // The line to show: the first of the rule whose colour marks the bin, or the find's first
    // match there when the find's column was clicked (or no rule marks it).
    std::int64_t row = -1;
    // Gives the row of the find's match from the bin's first line on, or -1. The row must lie
    // inside the bin and hold that very line, as a filter may hide the match and leave rowFrom()
    // on another row.
    const auto findRow = [&] {
        if (!find_ || find_->matchCount() == 0)
            return std::int64_t{-1};
        const std::int64_t line = find_->nextMatchLine(shown.lineAt(first));
        const std::int64_t r = line < 0 ? -1 : shown.rowFrom(line);
        return r >= 0 && r < end && shown.lineAt(r) == line ? r : -1;
    };
    if (findFirst)
        row = findRow();
    const int rule = ruleAt(bin);
    if (row < 0 && rule >= 0 && looked_ && static_cast<std::size_t>(rule) < looked_->lines.size() &&
        !looked_->lines[static_cast<std::size_t>(rule)].empty()) {
        const std::int64_t line = looked_->lines[static_cast<std::size_t>(rule)].front();
        // With a filter this is negative for a line it does not show, which leads on to the find's
        // match below.
        row = view_->rowMap() ? view_->rowMap()->rowOf(line, view_->lineCount()) : line;
    }
    if (row < 0)
        row = findRow();
    if (row < 0)
        return;
    // Both maxima keep the page at one row or more and the division away from zero. A viewport 600
    // high with rows of 20 gives 30 rows: with the top at 0, row 500 is out of view and the list
    // scrolls to row 485, while row 12 leaves it where it is.
    const std::int64_t page = std::max(1, view_->viewport()->height() / std::max(1, view_->rowHeight()));
    const std::int64_t top = view_->topRow();
    if (row < top || row >= top + page)
        view_->scrollToRow(row - page / 2); // the row in the middle of the list
}

} // namespace overview
