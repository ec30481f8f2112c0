#include "FindHighlights.h"

namespace tools {

void FindHighlights::marksOn(std::int64_t line, const QString& text, std::vector<textlist::MarkedSpan>& out) const
{
    if (!matcher_ || !matcher_->usable())
        return;
    const int lead = lead_ ? lead_(line) : 0;
    const QString own = lead > 0 ? text.mid(lead) : text;
    // At most one mark per column: a line of 16 KiB cannot make the paint slow.
    for (int from = 0; from < own.size();) {
        const search::MatchSpan m = matcher_->find(own, from);
        if (!m.found())
            break;
        const bool current = current_ && current_->line == line && current_->start == lead + m.start;
        out.push_back({lead + m.start, m.length, current});
        from = m.start + m.length;
    }
}

} // namespace tools
