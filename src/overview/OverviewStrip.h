#pragma once
#include "RuleScan.h"
#include "lines/ListedStretch.h"
#include "search/LatestJob.h"
#include "search/LineSet.h"
#include "highlight/HighlightRules.h"

#include <QColor>
#include <QTimer>
#include <QWidget>
#include <cstdint>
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
// the scroll bar's groove does. Clicking or dragging on it scrolls the list there; hovering
// tells what lies there.
//
// The rules' lines are found on a worker over the listed bytes; a listing's appended lines are
// searched as they arrive, and Clear, Open, a relisting or other rules search again. The find's
// matches are the find's own results. It shows while the find has matches or a rule can
// colour lines, taking room from the list's lines at their right (the list keeps its size).
class OverviewStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 12;

    // Over listing, which view shows; find and filter may be null (no find marks, every line
    // shown).
    OverviewStrip(textlist::LogView* view, follow::Listing* listing, tools::LogFind* find, tools::LogFilter* filter);

    void setRules(const std::vector<highlight::HighlightRule>& rules);

    // What the strip holds now, for tests and benchmarks.
    bool isScanning() const { return job_.isRunning() || tailDue_ || tailTimer_.isActive(); }
    const search::LineSet& ruleLines(int rule) const { return sets_.at(static_cast<std::size_t>(rule)); }
    int bins() const { return static_cast<int>(ruleBins_.size()); }
    // The rule that marks a bin (-1: none), and whether the find marks it.
    int ruleAt(int bin) const;
    bool findAt(int bin) const;
    // The strip's rectangle in the view, and the bins' (the scroll bar's groove) in the strip.
    QRect binArea() const;
    // What hovering at a bin tells.
    QString describe(int bin) const;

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
    BinMap binMap() const;
    void startFull();
    void startTail();
    void startJob(lines::ListSnapshot snapshot, search::SearchRange range);
    void onFound(RuleLines&& found);
    void onFinished(const RuleScanOutcome& outcome);
    void onCleared();
    void onAppended();
    // Rebins soon: several changes within a frame cost one.
    void scheduleRefresh();
    void refresh();
    void place();
    void goTo(int y);
    bool wanted() const;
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
    Basis basis() const;

    textlist::LogView* view_;
    follow::Listing* listing_; // what the view shows
    tools::LogFind* find_;
    tools::LogFilter* filter_;
    std::vector<Rule> rules_;
    std::vector<search::LineSet> sets_;
    search::LatestJob<RuleLines, RuleScanOutcome> job_;

    lines::ListedStretch stretch_;
    std::int64_t tailOffset_ = 0;
    std::int64_t tailLine_ = 0;
    bool tailDue_ = false;

    QTimer refreshTimer_;
    // Appended lines are searched at most this often: a fast writer's display steps come every
    // few milliseconds, and a search set up for each would cost more than the lines.
    static constexpr int kTailEveryMs = 100;
    QTimer tailTimer_;
    Basis binned_;
    bool anyRule_ = false;
    std::vector<std::int16_t> ruleBins_; // per bin: the first rule with a line there, or -1
    std::vector<bool> findBins_;
};

} // namespace overview
