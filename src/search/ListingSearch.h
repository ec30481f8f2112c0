#pragma once
#include "IndexingSearch.h"
#include "LineSet.h"
#include "Pattern.h"
#include "Searcher.h"
#include "lines/ListedStretch.h"
#include "terminal/Escapes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace follow {
class Listing;
}

namespace search {

// A search kept up with a listing, as the find bar and the filter run it: the stretch of the
// listing searched, the lines the listing appends (searched as they arrive, or once the running
// search ends), the listed blocks gone that the results agree with, and, for a big log being
// indexed, the search along the index, whose lines are taken once the index has become the list.
// What the results are (matches to step through, rows to show, lines of one log of a merge) is
// the owner's.
class ListingSearch {
public:
    explicit ListingSearch(follow::Listing* listing);
    ListingSearch(const ListingSearch&) = delete;
    ListingSearch& operator=(const ListingSearch&) = delete;

    // Called on the running search's progress (after the gone blocks it found are counted) and
    // at its end.
    std::function<void(FileSearch::Progress&&)> onProgress;
    std::function<void(const FileSearch::Outcome&)> onFinished;
    // The lines from this one on are searched again (the open last line, grown): the results
    // drop what they hold there.
    std::function<void(std::int64_t line)> onSearchFrom;

    bool isRunning() const { return searcher_.isRunning(); }
    const lines::ListedStretch& stretch() const { return stretch_; }
    // The running search is of lines appended (and, of those, the rest after the index taken).
    bool tailRun() const { return tailRun_; }
    bool indexTail() const { return indexTail_; }
    bool tailDue() const { return tailDue_; }
    IndexingSearch& alongIndex() { return indexingSearch_; }
    const IndexingSearch& alongIndex() const { return indexingSearch_; }
    // Listed blocks went gone that the results do not agree with.
    bool goneStale() const;
    // The results are complete, over the lines shown with escapes, for what is listed now.
    bool completeFor(terminal::Escapes escapes) const;

    // Starts over on what is listed now, for pattern over the lines shown with escapes: nothing
    // searched yet, and appends are searched from the first listed byte (from the end when
    // nothing is listed: the first listing is searched then).
    void begin(const Pattern& pattern, terminal::Escapes escapes);
    // Searches ranges of what is listed now.
    void search(std::vector<SearchRange> ranges);
    // Ends the running search; nothing is due.
    void cancel();
    // Cancels and forgets the listing (a Clear).
    void forget();

    // The lines the search along the index found, if they can be taken for pattern over the
    // lines shown with escapes: every line before `line` (which starts at `offset`) is searched.
    struct Taken {
        LineSet found;
        std::int64_t line;
        std::int64_t offset;
    };
    std::optional<Taken> takeIndex(const Pattern& pattern, terminal::Escapes escapes);
    // Begins on what is listed now with the lines taken, searching the rest after them.
    void searchAfterTaken(const Taken& taken);

    // The listing appended: the lines appended are searched, now or once the running search
    // ends. False when what is listed is no longer the stretch searched (the owner starts over).
    bool appended();
    // Where the search that ended got to: the lines before the returned one are searched (the
    // open last line included); no line is searched again when the search did not complete.
    std::int64_t ended(const FileSearch::Outcome& outcome);
    // After the owner took the end: the lines appended meanwhile are searched, or else the
    // results are complete (if the search was) when keep.
    void carryOn(const FileSearch::Outcome& outcome, bool keep);

private:
    void startTail();
    void progressed(FileSearch::Progress&& progress);

    follow::Listing* listing_;
    Searcher searcher_;
    IndexingSearch indexingSearch_;
    Pattern pattern_;
    terminal::Escapes escapes_ = terminal::Escapes::Hidden;

    lines::ListedStretch stretch_;
    std::int64_t tailOffset_ = 0;
    std::int64_t tailLine_ = 0;
    bool tailDue_ = false;
    bool tailRun_ = false;
    bool indexTail_ = false;
    // Listed blocks gone that the results agree with, and those the running search found so far.
    std::uint64_t goneAgreed_ = 0;
    std::uint64_t goneFoundRun_ = 0;
    // The results are complete for pattern_, with these escapes.
    bool complete_ = false;
    terminal::Escapes completeEscapes_ = terminal::Escapes::Hidden;
};

// The search along a big log's index, while a worker indexes it.

// Keeps search going along the listing's index for pattern over the lines shown with escapes
// (started over only for another pattern or other escapes), or ends it where the listing is not
// indexing, or only counts since a Clear.
void followIndex(IndexingSearch& search, follow::Listing* listing, terminal::Escapes escapes, const Pattern& pattern);
// Ends search when the listing's index ends (what it found is taken by then, if it is of use) or
// only counts, after a Clear (the lines it searched will not be listed).
void endWithIndex(IndexingSearch& search, follow::Listing* listing);
// Whether search found its lines in what the listing lists now, for pattern over the lines shown
// with escapes: they can be taken, and only the lines after them need searching.
bool canTake(const IndexingSearch& search, const follow::Listing* listing, terminal::Escapes escapes,
             const Pattern& pattern);

} // namespace search
