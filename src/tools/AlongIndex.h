#pragma once
#include "search/IndexingSearch.h"
#include "terminal/Escapes.h"

#include <QString>

namespace follow {
class Listing;
}

namespace tools {

// The find bar and the filter search a big log along with its index, while a worker indexes
// it: what they share of that.

// Keeps search going along the listing's index for pattern over the lines shown with escapes
// (started over only for another pattern or other escapes), or ends it where the listing is not
// indexing, or only counts since a Clear.
void followIndex(search::IndexingSearch& search, follow::Listing* listing, terminal::Escapes escapes,
                 const search::Pattern& pattern);
// Ends search when the listing's index ends (what it found is taken by then, if it is of use) or
// only counts, after a Clear (the lines it searched will not be listed).
void endWithIndex(search::IndexingSearch& search, follow::Listing* listing);
// Whether search found its lines in what the listing lists now, for pattern over the lines shown
// with escapes: they can be taken, and only the lines after them need searching.
bool canTake(const search::IndexingSearch& search, const follow::Listing* listing, terminal::Escapes escapes,
             const search::Pattern& pattern);
// How much of the log search has searched: "4.1 of 9.8 GB".
QString searchedPart(const search::IndexingSearch& search, const follow::Listing* listing);

} // namespace tools
