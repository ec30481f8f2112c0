#pragma once
#include "TextSelection.h"
#include "lines/CopyPlan.h"
#include "terminal/Escapes.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

namespace textlist {

// The selected text of the rows a plan holds, read on a worker: each row as the list shows it
// (its listed bytes decoded with the encoding they were listed with, escapes as shown, the
// gone-line mark for bytes no longer there), columns of the first and last rows as selected,
// LF between rows. The plan's first row is the selection's first; lines are read up to
// maxLineBytes each. Returns early (with part of the text) once cancel is set; progress is
// told the share of rows done, in whole percent, as it grows. expectedSize: about how many
// UTF-16 units the text takes, room made for at once (a text grown by steps is copied anew
// at each, which holds up the other threads' memory calls).
QString copiedText(const lines::CopyPlan& plan, const TextSelection& selection, terminal::Escapes escapes,
                   std::int64_t maxLineBytes, const std::atomic<bool>& cancel,
                   const std::function<void(int percent)>& progress = {}, std::int64_t expectedSize = 0);

} // namespace textlist
