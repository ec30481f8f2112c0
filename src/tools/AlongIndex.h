#pragma once
#include "search/IndexingSearch.h"

#include <QString>

namespace textlist {
class LogView;
}

namespace tools {

// The find bar and the filter search a big log along with its index, while a worker indexes
// it: what they share of that.

// Keeps search going along view's index for pattern (started over only for another pattern
// or other escapes), or ends it where the view is not indexing, or only counts since a Clear.
void followIndex(search::IndexingSearch& search, textlist::LogView* view, const search::Pattern& pattern);
// Ends search when view's index ends (what it found is taken by then, if it is of use) or only
// counts, after a Clear (the lines it searched will not be listed).
void endWithIndex(search::IndexingSearch& search, textlist::LogView* view);
// Whether search found its lines in the list the view lists now, for pattern as the view
// shows the lines: they can be taken, and only the lines after them need searching.
bool canTake(const search::IndexingSearch& search, const textlist::LogView* view, const search::Pattern& pattern);
// How much of the log search has searched: "4.1 of 9.8 GB".
QString searchedPart(const search::IndexingSearch& search, const textlist::LogView* view);

} // namespace tools
