/*
 * Measures both sizes from indexingFrom: with 100 there, a search at 300 and an end at 900 show
 * 200 of 800.
 */
#include "AlongIndex.h"

#include "follow/Listing.h"
#include "textlist/SizeText.h"

namespace tools {

QString searchedPart(const search::IndexingSearch& search, const follow::Listing* listing)
{
    const std::int64_t from = listing->indexingFrom();
    return textlist::sizeOfTotal(search.searchedOffset() - from, listing->indexingTo() - from);
}

} // namespace tools
