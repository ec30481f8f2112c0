/*
 * Keeps one search in step with a listing that grows: it remembers the stretch searched and where
 * its last line starts, and searches only from there when bytes are appended. A search is set up
 * by begin and run by search, or takes over what the search along the index found and runs over
 * the rest. When a run finishes, ended moves the tail and carryOn then starts the tail that fell
 * due meanwhile or marks the result complete. The free functions start, clear and match the search
 * that runs along the index.
 */
#include "ListingSearch.h"

#include "follow/Listing.h"

namespace search {

ListingSearch::ListingSearch(follow::Listing* listing) : listing_(listing)
{
    endWithIndex(indexingSearch_, listing_);
    searcher_.onProgress = [this](FileSearch::Progress&& p) { progressed(std::move(p)); };
    searcher_.onFinished = [this](const FileSearch::Outcome& o) {
        if (onFinished)
            onFinished(o);
    };
}

bool ListingSearch::goneStale() const
{
    // goneAgreed_ is the count at begin plus the blocks this search found gone itself, so a
    // difference means that blocks were found gone elsewhere.
    return listing_->lines().goneBlocks() != goneAgreed_;
}

bool ListingSearch::completeFor(terminal::Escapes escapes) const
{
    const lines::FileLines& lines = listing_->lines();
    // The pattern is not compared here; only the escapes, the stretch, its end and the gone blocks
    // are.
    return complete_ && !searcher_.isRunning() && completeEscapes_ == escapes && stretch_.continuedBy(lines) &&
           lines.end() == stretch_.end && !goneStale();
}

void ListingSearch::begin(const Pattern& pattern, terminal::Escapes escapes)
{
    // Must come before the new state is set, as it stops the old run and resets the flags of its
    // tail.
    cancel();
    pattern_ = pattern;
    escapes_ = escapes;
    const lines::FileLines& lines = listing_->lines();
    stretch_ = lines::ListedStretch::of(lines);
    goneAgreed_ = lines.goneBlocks();
    goneFoundRun_ = 0;
    tailLine_ = 0;
    // The tail starts at the front of the stretch until a finished run moves it, or at the end
    // when there is nothing to search.
    tailOffset_ = lines.lineCount() == 0 || stretch_.path.empty() ? lines.end() : stretch_.first;
}

void ListingSearch::search(std::vector<SearchRange> ranges)
{
    // Uses the pattern and escapes that begin stored, so begin has to come first.
    searcher_.start(pattern_, listing_->lines().snapshot(), std::move(ranges), escapes_);
}

void ListingSearch::cancel()
{
    searcher_.cancel();
    complete_ = false;
    tailDue_ = false;
    tailRun_ = false;
    indexTail_ = false;
}

void ListingSearch::forget()
{
    cancel();
    stretch_ = {};
}

std::optional<ListingSearch::Taken> ListingSearch::takeIndex(const Pattern& pattern, terminal::Escapes escapes)
{
    if (!canTake(indexingSearch_, listing_, escapes, pattern))
        return std::nullopt;
    pattern_ = pattern;
    escapes_ = escapes;
    // Both are read before take(), which clears the search and sets them back to 0.
    const std::int64_t line = indexingSearch_.searchedLine();
    const std::int64_t offset = indexingSearch_.searchedOffset();
    return Taken{indexingSearch_.take(), line, offset};
}

void ListingSearch::searchAfterTaken(const Taken& taken)
{
    begin(pattern_, escapes_);
    // Set after begin, which puts the tail back to the start of the listing.
    tailOffset_ = taken.offset;
    tailLine_ = taken.line;
    startTail();
    indexTail_ = true; // what is left may be gigabytes: its progress shows
}

void ListingSearch::startTail()
{
    if (onSearchFrom)
        onSearchFrom(tailLine_); // the open last line is searched again, grown
    stretch_.end = listing_->lines().end();
    tailRun_ = true;
    indexTail_ = false;
    complete_ = false;
    // Each run counts its gone blocks from 0, while goneAgreed_ carries on across runs.
    goneFoundRun_ = 0;
    searcher_.start(pattern_, listing_->lines().snapshot(tailLine_), {{tailOffset_, tailLine_, stretch_.end}}, escapes_);
}

void ListingSearch::progressed(FileSearch::Progress&& p)
{
    // goneFound is a running total, so only its growth is added: reports of 2 and then 5 add 2 and
    // 3.
    goneAgreed_ += p.goneFound - goneFoundRun_;
    goneFoundRun_ = p.goneFound;
    if (p.bytesMoved)
        listing_->reportGoneBytes();
    if (onProgress)
        onProgress(std::move(p));
}

bool ListingSearch::appended()
{
    const lines::FileLines& lines = listing_->lines();
    // On false nothing was started: the listing no longer continues the stretch searched, so its
    // results cannot be extended.
    if (!stretch_.continuedBy(lines))
        return false;
    if (lines.end() == stretch_.end)
        return true;
    // A running search is left to finish, and carryOn starts the tail from where it ended.
    if (searcher_.isRunning())
        tailDue_ = true;
    else
        startTail();
    return true;
}

std::int64_t ListingSearch::ended(const FileSearch::Outcome& outcome)
{
    indexTail_ = false;
    if (!outcome.complete)
        return 0;
    // A run that stopped early leaves the tail where it was, so the next one starts from the same
    // line.
    tailOffset_ = outcome.tailOffset;
    tailLine_ = outcome.tailLine;
    // The number of lines searched. With tailLine_ 99, an open last line that starts before the
    // end makes it 100; a tail at the end itself leaves 99.
    return tailLine_ + (tailOffset_ < stretch_.end ? 1 : 0);
}

void ListingSearch::carryOn(const FileSearch::Outcome& outcome, bool keep)
{
    // startTail reads the tail that ended stored, so ended must be called before this.
    if (tailDue_ && outcome.complete && listing_->lines().end() > stretch_.end) {
        tailDue_ = false;
        startTail();
    } else if (outcome.complete && keep) {
        complete_ = true;
        completeEscapes_ = escapes_;
    }
}

void followIndex(IndexingSearch& search, follow::Listing* listing, terminal::Escapes escapes, const Pattern& pattern)
{
    if (!listing->isIndexing() || listing->indexCountsOnly()) {
        search.clear();
        return;
    }
    // The part shown changes (scrolled past, the start shown) while the index goes on: the
    // search along it goes on too.
    if (search.isRunning() && search.pattern() == pattern && search.escapes() == escapes)
        return;
    // Both callbacks hold the bare listing pointer, so the listing must outlive the rounds of this
    // search.
    search.start(pattern, escapes,
                 {[listing](std::int64_t line) { listing->askIndexedSnapshot(line); },
                  [listing](std::int64_t line) { return listing->takeIndexedSnapshot(line); }});
}

void endWithIndex(IndexingSearch& search, follow::Listing* listing)
{
    // With search as the context object, the connection goes away when search is destroyed, so the
    // captured reference does not dangle.
    QObject::connect(listing, &follow::Listing::indexingFinished, &search, [&search, listing] {
        if (!listing->isIndexing())
            search.clear();
    });
    QObject::connect(listing, &follow::Listing::cleared, &search, [&search, listing] {
        if (listing->indexCountsOnly())
            search.clear();
    });
}

bool canTake(const IndexingSearch& search, const follow::Listing* listing, terminal::Escapes escapes,
             const Pattern& pattern)
{
    // The same listed bytes make the line numbers fit; the same pattern and escapes make the
    // matches fit.
    return search.isOf(listing->lines()) && search.pattern() == pattern && search.escapes() == escapes;
}

} // namespace search
