/*
 * Spares a narrowed search the lines that cannot match: tells when one literal narrows another,
 * and gathers the lines matched earlier into ranges bounded by index checkpoints.
 */
#include "Narrowing.h"

namespace search {

bool narrows(const Pattern& from, const Pattern& to)
{
    // Every text contains the empty one, yet Matcher finds nothing for an empty pattern, so an
    // empty from must be ruled out.
    return !from.regex && !to.regex && from.matchCase == to.matchCase && !from.text.isEmpty() &&
           to.text.contains(from.text);
}

std::vector<SearchRange> rangesAround(const lines::LineIndex& index, lines::LineIndex::LineStart from,
                                      lines::LineIndex::LineStart to,
                                      const std::function<std::int64_t(std::int64_t)>& firstFrom)
{
    std::vector<SearchRange> ranges;
    std::int64_t line = from.line;
    while (line < to.line) {
        const std::int64_t match = firstFrom(line);
        if (match < 0 || match >= to.line)
            break;
        lines::LineIndex::LineStart start = index.checkpointOf(match);
        // The checkpoint may lie before the lines asked for.
        if (start.line < from.line)
            start = from;
        const std::optional<lines::LineIndex::LineStart> next = index.checkpointAfter(match);
        const lines::LineIndex::LineStart end = next && next->line < to.line ? *next : to;
        if (!ranges.empty() && start.offset - ranges.back().to < kJoinBytes) {
            ranges.back().to = end.offset;
            ranges.back().toLine = end.line;
        } else {
            ranges.push_back({start.offset, start.line, end.offset, end.line});
        }
        // Further matches before end.line are covered by this range already, so the next lookup
        // starts there.
        line = end.line;
    }
    return ranges;
}

} // namespace search
