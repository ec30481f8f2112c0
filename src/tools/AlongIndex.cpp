#include "AlongIndex.h"

#include "follow/Listing.h"
#include "textlist/SizeText.h"

namespace tools {

void followIndex(search::IndexingSearch& search, follow::Listing* listing, terminal::Escapes escapes,
                 const search::Pattern& pattern)
{
    if (!listing->isIndexing() || listing->indexCountsOnly()) {
        search.clear();
        return;
    }
    // The part shown changes (scrolled past, the start shown) while the index goes on: the
    // search along it goes on too.
    if (search.isRunning() && search.pattern() == pattern && search.escapes() == escapes)
        return;
    search.start(pattern, escapes,
                 {[listing](std::int64_t line) { listing->askIndexedSnapshot(line); },
                  [listing](std::int64_t line) { return listing->takeIndexedSnapshot(line); }});
}

void endWithIndex(search::IndexingSearch& search, follow::Listing* listing)
{
    QObject::connect(listing, &follow::Listing::indexingFinished, &search, [&search, listing] {
        if (!listing->isIndexing())
            search.clear();
    });
    QObject::connect(listing, &follow::Listing::cleared, &search, [&search, listing] {
        if (listing->indexCountsOnly())
            search.clear();
    });
}

bool canTake(const search::IndexingSearch& search, const follow::Listing* listing, terminal::Escapes escapes,
             const search::Pattern& pattern)
{
    return search.isOf(listing->lines()) && search.pattern() == pattern && search.escapes() == escapes;
}

QString searchedPart(const search::IndexingSearch& search, const follow::Listing* listing)
{
    const std::int64_t from = listing->indexingFrom();
    return textlist::sizeOfTotal(search.searchedOffset() - from, listing->indexingTo() - from);
}

} // namespace tools
