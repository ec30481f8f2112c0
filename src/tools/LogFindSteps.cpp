// Find's next and previous: the match after or before the current one, wrapping at the ends,
// waiting where the search has not got yet; the match made the selection and shown.
#include "LogFind.h"

#include "textlist/LogView.h"

#include <climits>

namespace tools {

using textlist::LogView;
using textlist::TextPoint;
using textlist::TextSelection;

void LogFind::findNext()
{
    step(true);
}

void LogFind::findPrevious()
{
    step(false);
}

void LogFind::step(bool forward)
{
    // F3 leaves the pattern as it is: taking the selection would also change a filter.
    if (pattern().text.isEmpty()) {
        showBar();
        return;
    }
    remember(true);
    if (!isOpen()) {
        QWidget* focus = view_->window()->focusWidget();
        showBar();
        if (focus)
            focus->setFocus();
    }
    if (!active_) {
        applyPattern(); // the pattern just typed: its first match is the next one
        return;
    }
    if (pause_.isActive()) {
        // The pattern was just typed: its first match (shown or still sought) is the next one.
        pause_.stop();
        shownInPause_ = false;
        return;
    }
    if (!matcher_.usable())
        return;
    TextPoint from{view_->topLine(), 0};
    const TextSelection& s = view_->selection();
    const auto& c = highlights_.current();
    const bool onCurrent = c && !s.isEmpty() && s.begin() == TextPoint{c->line, c->start} &&
                           s.end() == TextPoint{c->line, c->start + c->length};
    if (onCurrent)
        from = forward ? TextPoint{c->line, c->start + 1} : TextPoint{c->line, c->start};
    else if (!s.isEmpty())
        from = forward ? s.end() : s.begin();
    pending_.reset();
    if (!tryStep(forward, from))
        pending_ = Pending{forward, from};
    updateStatus();
}

void LogFind::resolvePending()
{
    if (pending_ && tryStep(pending_->forward, pending_->from))
        pending_.reset();
}

search::MatchSpan LogFind::matchOn(std::int64_t line, int column, bool forward)
{
    const int lead = view_->leadOfLine(line);
    const QString text = view_->lineText(line).mid(lead);
    const int at = std::max(0, column == INT_MAX ? column : column - lead);
    if (!forward && column != INT_MAX && column <= lead)
        return {};
    search::MatchSpan m = forward ? matcher_.find(text, at) : matcher_.findLastBefore(text, at);
    if (m.found())
        m.start += lead;
    return m;
}

bool LogFind::tryStep(bool forward, TextPoint from)
{
    const std::int64_t lines = view_->lineCount();
    const std::size_t count = matchCount();
    if (from.line < lines && isMatch(from.line)) {
        const search::MatchSpan m = matchOn(from.line, from.column, forward);
        if (m.found()) {
            select(from.line, m, false, forward);
            return true;
        }
    }
    std::int64_t target = -1;
    bool wrapped = false;
    if (forward) {
        const std::size_t i = lowerBound(from.line + 1);
        if (i < count) {
            target = matchLine(i);
            if (!covered(from.line + 1, target))
                return false;
        } else {
            if (!covered(from.line + 1, lines))
                return false;
            if (count > 0 && !covered(0, matchLine(0)))
                return false;
            if (count > 0) {
                target = matchLine(0);
                wrapped = true;
            }
        }
    } else {
        const std::size_t i = lowerBound(from.line);
        if (i > 0) {
            target = matchLine(i - 1);
            if (!covered(target + 1, from.line))
                return false;
        } else {
            if (!covered(0, from.line))
                return false;
            if (count > 0 && !covered(matchLine(count - 1) + 1, lines))
                return false;
            if (count > 0) {
                target = matchLine(count - 1);
                wrapped = true;
            }
        }
    }
    if (target < 0)
        return !isSearching(); // no match at all, once the search has ended
    const search::MatchSpan m = matchOn(target, forward ? 0 : INT_MAX, forward);
    if (m.found())
        select(target, m, wrapped, forward);
    return true;
}

void LogFind::select(std::int64_t line, search::MatchSpan match, bool wrapped, bool forward)
{
    if (pause_.isActive())
        shownInPause_ = true; // kept once the typing pauses
    else
        remember(false);
    highlights_.setCurrent(FindHighlights::Current{line, match.start, match.length});
    view_->revealRange({line, match.start}, {line, match.start + match.length});
    wrapNote_ = wrapped ? (forward ? tr("Wrapped to the top") : tr("Wrapped to the bottom")) : QString();
    updateStatus();
    emit currentChanged();
}

} // namespace tools
