#pragma once
#include "merge/MergedOrder.h"
#include "search/ListingSearch.h"
#include "search/RowMap.h"

#include "textlist/TextSelection.h" // after Qt's headers, which bring <compare>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

class QAction;
class QActionGroup;
class QMenu;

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

class LogFind;

// Shows only the lines that match the find bar's pattern, or all but those: owns the row
// mapping the list reads its rows through and the background search that fills it, from the
// first line to the end, then the lines each listing appends. Clear, Open and a relisting
// empty it and compute it again on what is listed then. An empty pattern or an invalid
// expression shows all lines, and the bar says why. Each key typed computes it again at once;
// a literal grown from one whose rows are complete searches only around the lines that matched.
//
// Only matching lines can also show a few lines around each match (the find bar's Context
// choice); changing it needs no search, only other rows over the same matches.
//
// Switching keeps the same line in view at the same height where it is still shown: the
// current match, else the selected line, else the top line.
class LogFilter : public QObject {
    Q_OBJECT
public:
    // Filters listing, which view shows.
    LogFilter(textlist::LogView* view, follow::Listing* listing, LogFind* find);

    search::Show show() const { return show_; }
    void setShow(search::Show show);
    int context() const { return rows_.context(); }
    void setContext(int lines);
    const search::RowMap& rows() const { return rows_; }
    // Narrows what the list shows, whatever the Show choice, to lines [fromLine, toLine) (a
    // time range, which the find bar shows as `text`, removable), until it is cleared or the
    // list is emptied.
    void setTimeWindow(std::int64_t fromLine, std::int64_t toLine, const QString& text);
    void clearTimeWindow();
    bool hasTimeWindow() const { return rows_.isWindowed(); }
    bool isComputing() const;
    // The pattern the rows are decided for.
    const search::Pattern& pattern() const { return pattern_; }
    // The list shows merged rows: search decides them (in their logs' own lists) instead of the
    // list's own lines. Takes ownership.
    void filterMergedWith(mergedview::MergedSearch* search);
    void setDebounce(int ms) { debounce_.setInterval(ms); }

signals:
    void showChanged(search::Show show);
    void contextChanged(int lines);
    // The rows start over (another pattern, choice, context or listing), or a search has
    // decided the lines up to rows().covered().
    void rowsReset();
    void rowsDecided();

private:
    struct Anchor {
        std::int64_t line;
        std::int64_t height; // rows below the top row
        textlist::TextSelection selection;
    };
    // Takes the line to keep in view before the rows change meaning.
    void keepAnchor();
    void patternEdited();
    // narrow: a pattern typed may search only around the lines the complete search before matched.
    void restart(bool narrow = false);
    // The index has become the list: the lines its search found decide the rows, and only the
    // rest is searched. False when the list is not the one it searched.
    bool takeIndexingSearch();
    void onProgress(search::FileSearch::Progress&& progress);
    void onFinished(const search::FileSearch::Outcome& outcome);
    void onCleared();
    void onAppended();
    void resolveAnchor();
    void updateNote();
    void applyWindow();
    // The merged search's matches, taken as the rows' matches over the rows decided.
    void takeMerged();

    textlist::LogView* view_;
    follow::Listing* listing_; // what the view shows
    LogFind* find_;
    search::Show show_ = search::Show::All;
    search::RowMap rows_;
    // The search of the listing (and, while a big log is indexed, of the whole log along with
    // the index) that decides the rows.
    search::ListingSearch search_;
    mergedview::MergedSearch* merged_ = nullptr;
    // While the merged rows change: the place to keep, as lines of their own logs, and whether
    // the view showed the end.
    struct MergedAnchor {
        merge::RowSource line;
        std::int64_t height;
        merge::RowSource begin;
        int beginColumn;
        merge::RowSource end;
        int endColumn;
    };
    std::optional<MergedAnchor> mergedAnchor_;
    bool mergedAtEnd_ = false;
    search::Pattern pattern_;
    bool filtering_ = false; // a usable pattern is applied
    QString unusable_;       // why the pattern shows all lines, if it does
    QString lastNote_;
    QTimer debounce_;
    QTimer noteTimer_;
    QElapsedTimer runClock_;
    std::optional<Anchor> anchor_;
    // Where the running search got to, in bytes.
    std::int64_t reachedOffset_ = 0;
};

// Adds Show all lines / only matching lines / all but matching lines to the Edit menu; they set
// the filter current() gives when chosen. checkShowAction() shows a filter's choice in them:
// call it when the current filter's choice changes, or another filter becomes current.
QActionGroup* addShowActions(QMenu* edit, const std::function<LogFilter*()>& current);
void checkShowAction(QActionGroup* group, search::Show show);

} // namespace tools
