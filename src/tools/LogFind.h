#pragma once
#include "FindHighlights.h"
#include "merge/MergedOrder.h"
#include "search/LineSet.h"
#include "search/ListingSearch.h"
#include "search/Matcher.h"
#include "textlist/TextSelection.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <optional>

namespace follow {
class Listing;
}
namespace textlist {
class LogView;
}
namespace mergedview {
class MergedSearch;
}

namespace tools {

class FindBar;
class FindHistory;

// Find in the list: owns the find bar (along the bottom of the list), the background search
// over the listed bytes and its results (the matching line numbers), the highlights, and the
// current match, which is the list's selection.
//
// Typing searches at once, on each key; the first match at or after the top visible line is
// shown as soon as the search meets it. A pattern that grows from one whose search is complete
// searches only the lines around the ones that matched. The whole list is searched from that line to the end,
// then from the first line. Lines a listing appends are searched as they arrive; Clear, Open or
// a relisting start the search again on what is listed then. Next and previous wrap around.
// The bar and its pattern are LogFind.cpp's; the search and its results LogFindSearch.cpp's;
// next and previous LogFindSteps.cpp's.
class LogFind : public QObject {
    Q_OBJECT
public:
    static constexpr int kProgressAfterMs = 500;

    // Finds in listing, which view shows.
    LogFind(textlist::LogView* view, follow::Listing* listing);

    FindBar* bar() const { return bar_; }
    bool isOpen() const;
    // Opens the bar (the field takes a one-line selection as its text) and focuses the field.
    void open();
    // Closes the bar, ends the search, gives the focus back to the list.
    void close();
    // The next / previous match of the pattern as it is (the bar opens, the selection is not
    // taken).
    void findNext();
    void findPrevious();

    void setOptions(bool matchCase, bool regex);
    // The earlier patterns the field offers and the searches used are added to (none: no
    // history). A pattern counts as used when next / previous is asked for it, when it is
    // chosen from the history, and, when typed, once its first match shows; typing on in the
    // same pattern (one grown from or cut back to the other) then replaces it, so that a
    // pattern typed letter by letter is kept once.
    void setHistory(FindHistory* history);
    search::Pattern pattern() const;
    // The pause after typing that makes the pattern count as used once its first match shows,
    // and after which an invalid expression says so.
    void setDebounce(int ms) { pause_.setInterval(ms); }
    // Whether the pause after the last key typed is over (the pattern counts as used then).
    bool typingPaused() const { return !pause_.isActive(); }
    // The list shows merged rows: search searches them (in their logs' own lists) instead of
    // the list's own lines. Takes ownership.
    void searchMergedWith(mergedview::MergedSearch* search);

    // What the search knows now: matching lines found, whether it still runs.
    std::size_t matchCount() const { return before_.size() + after_.size(); }
    std::int64_t matchLine(std::size_t index) const;
    // The first matching line found at or after line, or -1.
    std::int64_t nextMatchLine(std::int64_t line) const;
    bool isSearching() const;
    const std::optional<FindHighlights::Current>& current() const { return highlights_.current(); }
    std::size_t resultBytes() const { return before_.memoryBytes() + after_.memoryBytes(); }

signals:
    void optionsChanged(bool matchCase, bool regex);
    void currentChanged();
    void searchFinished();
    // Matching lines were found, or the results were emptied.
    void matchesChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pending {
        bool forward;
        textlist::TextPoint from;
    };
    // Shows the bar, its field focused, and searches again if it was closed.
    void showBar();
    void patternEdited();
    // narrow: from typing, where a grown pattern may search only the lines the last one matched.
    void applyPattern(bool narrow = false);
    void cancelSearch();
    // narrow: the pattern may search only the lines the complete search before matched.
    void startFull(bool narrow = false);
    // The index has become the list: the lines its search found are taken as the results, and
    // only the rest is searched. False when the list is not the one it searched.
    bool takeIndexingSearch();
    void onProgress(search::FileSearch::Progress&& progress);
    void onFinished(const search::FileSearch::Outcome& outcome);
    void onCleared();
    void onAppended();
    // Lines went gone that the results do not know of: searches again.
    void searchAgainIfGone();
    // The merged search's matches, taken as the results (all from the first row on).
    void takeMerged();

    void step(bool forward);
    bool tryStep(bool forward, textlist::TextPoint from);
    // The first match at or after column (forward) or the last one before it, in the line's own
    // text past its lead, in columns of the shown text.
    search::MatchSpan matchOn(std::int64_t line, int column, bool forward);
    void select(std::int64_t line, search::MatchSpan match, bool wrapped, bool forward);
    void resolvePending();
    void updateStatus();
    void placeBar();
    void remember(bool used);
    // The running search is of lines appended, whose progress the status does not show.
    bool tailRun() const { return search_.tailRun() && !search_.indexTail(); }

    bool covered(std::int64_t from, std::int64_t to) const;
    std::size_t lowerBound(std::int64_t line) const;
    bool isMatch(std::int64_t line) const;

    textlist::LogView* view_;
    follow::Listing* listing_; // what the view shows
    QObject* viewport_ = nullptr; // the view's viewport, whose resizes place the bar
    FindBar* bar_;
    search::ListingSearch search_;
    mergedview::MergedSearch* merged_ = nullptr;
    // The current match's line in its own log while the merged rows change.
    std::optional<merge::RowSource> currentSource_;
    search::Matcher matcher_;
    FindHighlights highlights_;
    QTimer pause_;
    QTimer statusTimer_;
    QElapsedTimer runClock_;

    // Results: lines before split_ (found after wrapping) and from split_ on.
    search::LineSet before_;
    search::LineSet after_;
    std::int64_t split_ = 0;
    std::int64_t coveredBefore_ = 0; // [0, coveredBefore_) has been searched
    std::int64_t coveredAfter_ = 0;  // and [split_, coveredAfter_)
    // The ranges of the running search from this one on fill before_ (the others after_).
    std::size_t firstBeforeRange_ = 1;
    // The results are of the pattern matcher_ holds.
    bool active_ = false;
    QString searchError_;

    // Progress of the full search, in bytes.
    std::int64_t splitOffset_ = 0;
    std::int64_t bytesTotal_ = 0;
    std::int64_t bytesAfter_ = 0;
    std::int64_t bytesBefore_ = 0;

    FindHistory* history_ = nullptr;
    // The pattern this field added by typing, which typing on replaces, and the one last used.
    std::optional<search::Pattern> typedEntry_;
    std::optional<search::Pattern> used_;
    // The typed pattern showed its first match during the pause: it counts when the pause ends.
    bool shownInPause_ = false;

    std::optional<Pending> pending_;
    QString wrapNote_;
};

} // namespace tools
