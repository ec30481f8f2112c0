#pragma once
#include "RuleScan.h"
#include "lines/ListedStretch.h"
#include "search/LatestJob.h"
#include "highlight/HighlightRules.h"

#include <QColor>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

namespace follow {
class Listing;
}
namespace textlist {
class LogView;
}
namespace tools {
class LogFind;
class LogFilter;
}

namespace overview {

class BinMap;

// A narrow strip beside the list's vertical scroll bar that marks where in the whole list the
// find's matches (right column) and the lines each highlight rule colours (left column, in the
// rule's colour) lie: one bin per pixel row, the strip's height standing for all shown rows as
// the scroll bar's groove does. Clicking or dragging on it scrolls the list there, and a click
// then brings a line of what marks that bin into view; hovering tells what lies there.
//
// It keeps what it draws, not the lines: each rule's lines counted by bin of the list's lines
// (RuleBins), on a worker over the listed bytes; a listing's appended lines are counted as they
// arrive, and Clear, Open, a relisting or other rules count again. With a filter on, a second
// count bins them by the filter's rows. The lines of one pixel row are searched again, on a
// worker, when it is hovered or clicked. The find's matches are the find's own results. It shows
// while the find has matches or a rule can colour lines, taking room from the list's lines at
// their right (the list keeps its size).
class OverviewStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 12;

    // Over listing, which view shows; find and filter may be null (no find marks, every line
    // shown).
    OverviewStrip(textlist::LogView* view, follow::Listing* listing, tools::LogFind* find, tools::LogFilter* filter);

    void setRules(const std::vector<highlight::HighlightRule>& rules);

    // What the strip holds now, for tests and benchmarks.
    bool isScanning() const
    {
        return lineJob_.isRunning() || tailDue_ || tailTimer_.isActive() || rowJob_.isRunning() || rowsDue_ ||
               rowsTimer_.isActive() || indexedJob_.isRunning() || takingOver_;
    }
    // Whether the strips made from now on count a big stretch's lines along its index (the
    // default), or only once it is complete: the benchmark measures both.
    static void setCountAlongIndex(bool on) { countAlongIndex_ = on; }
    // How many lines of a stretch being indexed have been counted along the index.
    std::int64_t countedAlongIndex() const { return indexed_.line; }
    const RuleBins& lineBins() const { return lineBins_; }
    std::size_t memoryBytes() const;
    int bins() const { return static_cast<int>(ruleBins_.size()); }
    // The rule that marks a bin (-1: none), and whether the find marks it.
    int ruleAt(int bin) const;
    bool findAt(int bin) const;
    // The strip's rectangle in the view, and the bins' (the scroll bar's groove) in the strip.
    QRect binArea() const;
    // What hovering at a bin tells: empty until that bin's lines are known, which this starts.
    QString describe(int bin);
    // Whether the lines of a hovered or clicked bin are being searched.
    bool isLooking() const { return lookJob_.isRunning(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Rule {
        search::Pattern pattern;
        QColor colour; // invalid: the rule gives lines no colour
    };
    // What the bins were computed for: when a paint of the list finds it changed, they are
    // computed again.
    struct Basis {
        std::int64_t rows = -1;
        std::int64_t lines = -1;
        const void* rowMap = nullptr;
        std::int64_t covered = -1;
        int context = -1;
        int show = -1;
        std::size_t matches = 0;
        int pixels = -1;
        bool operator==(const Basis&) const = default;
    };
    // The lines of one bin each rule marks, found again: how many (up to kLookLimit) and the
    // first, which a click shows (while found with a filter on, all of them up to the limit).
    struct Look {
        std::vector<std::vector<std::int64_t>> lines;
        std::vector<std::int64_t> counts;
        bool settled = false; // the lines the list does not show are left out
    };
    static constexpr std::int64_t kLookLimit = 100000;

    BinMap binMap() const;
    std::vector<search::Pattern> patterns() const;
    // Counts again from the start: the rules, the text shown or the lines read changed.
    void restart();
    void startFull();
    // Drops every count held and every job running over them; the strip shows none.
    void dropCounts();
    void startTail();
    void startCount(CountRequest request);
    void onCounted(const RuleCount& count);
    void onCleared();
    void onAppended();
    // While a big stretch is indexed, its lines counted along the index, round by round (see
    // IndexedCount); when the index becomes the list, those counts are taken once the running
    // round ends, and the lines after them counted as appended ones are.
    void startAlongIndex();
    void resetAlongIndex();
    void pollAlongIndex();
    void onCountedAlongIndex(const RuleCount& count);
    bool alongIndexTakesOver() const;
    void takeOverAlongIndex();
    // The filter's rows: counted again from where they changed, soon.
    void rowsChanged(bool reset);
    void startRows();
    void onRowsCounted(const RuleCount& count);
    // Rebins soon: several changes within a frame cost one.
    void scheduleRefresh();
    void refresh();
    void place();
    void goTo(int y);
    // Searches the lines of bin again (what is shown when found: none, the tooltip, a line).
    enum class Then { Nothing, Tell, Show };
    void look(int bin, Then then);
    void onLooked(const Look& found);
    void showLineOf(int bin, bool findFirst);
    bool wanted() const;
    Basis basis() const;

    textlist::LogView* view_;
    follow::Listing* listing_; // what the view shows
    tools::LogFind* find_;
    tools::LogFilter* filter_;
    std::vector<Rule> rules_;
    bool anyRule_ = false;

    // The rules' lines counted by bin of the list's lines, carried on as lines are appended.
    RuleBins lineBins_;
    search::LatestJob<int, RuleCount> lineJob_;
    std::int64_t countFrom_ = 0; // the first line the running count adds
    lines::ListedStretch stretch_;
    std::int64_t tailLine_ = 0;
    bool tailDue_ = false;
    // Appended lines are counted at most this often: a fast writer's display steps come every
    // few milliseconds, and a search set up for each would cost more than the lines.
    static constexpr int kTailEveryMs = 100;
    QTimer tailTimer_;

    // Along the index of a big stretch, by the lines the list will have once it is indexed.
    IndexedCount indexed_;
    search::LatestJob<int, RuleCount> indexedJob_;
    search::SearchRange indexedRound_; // what the running round counts
    bool takingOver_ = false;          // the index became the list: its counts are taken next
    static constexpr int kIndexedPollMs = 10; // how often a snapshot asked for is looked for
    static inline bool countAlongIndex_ = true;
    QTimer indexedTimer_;

    // With a filter: the same counts by the filter's rows, for the rows counted so far.
    RuleBins rowBins_;
    search::LatestJob<int, RuleCount> rowJob_;
    const search::RowMap* rowsOf_ = nullptr; // the row map rowBins_ counts
    std::int64_t rowsCovered_ = 0;           // its covered() when counted
    std::int64_t rowsFrom_ = 0;              // the first row the running count adds
    bool rowsReset_ = true;
    bool rowsDue_ = false;
    QTimer rowsTimer_;

    // The bin last looked at, and what was found there.
    search::LatestJob<int, Look> lookJob_;
    int lookBin_ = -1;
    Basis lookBasis_;
    std::optional<Look> looked_;
    Then then_ = Then::Nothing;
    bool thenFind_ = false;
    QPoint tellAt_;

    QTimer refreshTimer_;
    Basis binned_;
    std::vector<std::int16_t> ruleBins_; // per bin: the first rule with a line there, or -1
    std::vector<bool> findBins_;
};

} // namespace overview
