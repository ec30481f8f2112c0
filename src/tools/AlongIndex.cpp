#include "AlongIndex.h"

#include "textlist/LogView.h"
#include "textlist/SizeText.h"

namespace tools {

void followIndex(search::IndexingSearch& search, textlist::LogView* view, const search::Pattern& pattern)
{
    if (!view->isIndexing() || view->indexCountsOnly()) {
        search.clear();
        return;
    }
    // The part shown changes (scrolled past, the start shown) while the index goes on: the
    // search along it goes on too.
    if (search.isRunning() && search.pattern() == pattern && search.escapes() == view->escapes())
        return;
    search.start(pattern, view->escapes(),
                 {[view](std::int64_t line) { view->askIndexedSnapshot(line); },
                  [view](std::int64_t line) { return view->takeIndexedSnapshot(line); }});
}

void endWithIndex(search::IndexingSearch& search, textlist::LogView* view)
{
    QObject::connect(view, &textlist::LogView::indexingFinished, &search, [&search, view] {
        if (!view->isIndexing())
            search.clear();
    });
    QObject::connect(view, &textlist::LogView::cleared, &search, [&search, view] {
        if (view->indexCountsOnly())
            search.clear();
    });
}

bool canTake(const search::IndexingSearch& search, const textlist::LogView* view, const search::Pattern& pattern)
{
    return search.isOf(view->lines()) && search.pattern() == pattern && search.escapes() == view->escapes();
}

QString searchedPart(const search::IndexingSearch& search, const textlist::LogView* view)
{
    const std::int64_t from = view->indexingFrom();
    return textlist::sizeOfTotal(search.searchedOffset() - from, view->indexingTo() - from);
}

} // namespace tools
