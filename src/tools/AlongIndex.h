#pragma once
#include "search/IndexingSearch.h"

#include <QString>

namespace follow {
class Listing;
}

namespace tools {

// How much of the log the search along a big log's index has searched, as the find bar and the
// filter show it: "4.1 of 9.8 GB".
QString searchedPart(const search::IndexingSearch& search, const follow::Listing* listing);

} // namespace tools
