#pragma once
#include "FileSearch.h"
#include "Pattern.h"
#include "lines/LineIndex.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace search {

// Whether every line that `to` matches certainly matches `from` too, so that a search for `to`
// need only look at the lines `from` matched: the same options, neither an expression, and
// `to`'s text holds `from`'s.
bool narrows(const Pattern& from, const Pattern& to);

// The ranges to search for a pattern that narrows an earlier one, over lines [from, to) of the
// index (from.offset and to.offset being where those lines start and end): whole lines between
// the index's checkpoints around each line the earlier search matched, neighbours less than
// kJoinBytes apart joined into one. firstFrom(line) gives the first matched line at or after
// line, or -1. The ranges say the line they end at.
std::vector<SearchRange> rangesAround(const lines::LineIndex& index, lines::LineIndex::LineStart from,
                                      lines::LineIndex::LineStart to,
                                      const std::function<std::int64_t(std::int64_t)>& firstFrom);
constexpr std::int64_t kJoinBytes = 64 * 1024;

} // namespace search
