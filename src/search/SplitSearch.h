#pragma once
#include "FileSearch.h"

#include <atomic>
#include <functional>
#include <vector>

namespace search {

// One search over ranges of the listed file, on two threads: the ranges are cut in two at a
// line start near the middle of their bytes, and each part is searched by a FileSearch of its
// own. Reports come in the order one FileSearch would give them: the second part's matches are
// held until the first part is searched to its end, so that a report's reachedOffset and
// reachedLine always mean that everything before them has been searched.
class SplitSearch {
public:
    // Ranges with fewer bytes than this (in blocks) are searched on one thread.
    static constexpr std::size_t kSplitBlocks = 2;
    // Matches held from the second part are handed on in reports of at most this many lines.
    static constexpr std::size_t kReleasedLines = 64 * 1024;

    SplitSearch(Pattern pattern, lines::ListSnapshot snapshot, std::vector<SearchRange> ranges,
                std::size_t block = FileSearch::kBlock, terminal::Escapes escapes = terminal::Escapes::Hidden);

    // Searches, reporting from both threads (never at once); stops once cancel is set.
    FileSearch::Outcome run(const std::atomic<bool>& cancel, const std::function<void(FileSearch::Progress&&)>& report);

    // The ranges each part searches, each with the index of the range it is part of, and
    // with the line it ends at; the second is empty when the ranges are not cut.
    struct Part {
        std::vector<SearchRange> ranges;
        std::vector<int> from; // the index, in the ranges given, of each range
    };
    const Part& first() const { return parts_[0]; }
    const Part& second() const { return parts_[1]; }

private:
    void cut(const std::vector<SearchRange>& ranges, std::size_t block);

    Pattern pattern_;
    lines::ListSnapshot snapshot_;
    std::size_t block_;
    terminal::Escapes escapes_;
    Part parts_[2];
};

} // namespace search
