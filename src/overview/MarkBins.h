#pragma once
#include "BinMap.h"
#include "ShownRows.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace overview {

// Marked lines of the list, ascending: the first one at or after a line, or -1 when none is.
using NextMarked = std::function<std::int64_t(std::int64_t line)>;

// Calls mark(pixel) once for each pixel of bins, in order, whose rows show a marked line.
// It alternates between the next marked line and the next shown one, so it costs a few lookups
// per marked pixel, and with a filter at most two per line hidden among the marked ones.
void markBins(const BinMap& bins, const ShownRows& shown, const NextMarked& next,
              const std::function<void(int pixel)>& mark);

// How many marked lines rows [firstRow, endRow) show, counting up to limit.
std::int64_t countMarked(const ShownRows& shown, const NextMarked& next, std::int64_t firstRow, std::int64_t endRow,
                         std::int64_t limit);

} // namespace overview
