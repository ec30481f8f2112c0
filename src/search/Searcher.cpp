/*
 * Wraps each search in a job for LatestJob to run.
 */
#include "Searcher.h"

#include "SplitSearch.h"

namespace search {

void Searcher::start(Pattern pattern, lines::ListSnapshot snapshot, std::vector<SearchRange> ranges,
                     terminal::Escapes escapes)
{
    auto search = std::make_shared<SplitSearch>(std::move(pattern), std::move(snapshot), std::move(ranges),
                                                FileSearch::kBlock, escapes);
    // The lambda shares ownership of the search, which therefore lives on after this call while
    // the job is held.
    LatestJob::start([search](const std::atomic<bool>& cancel, const Report& report) { return search->run(cancel, report); });
}

} // namespace search
