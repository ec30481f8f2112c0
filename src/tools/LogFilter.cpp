#include "LogFilter.h"

#include "AlongIndex.h"
#include "FindBar.h"
#include "LogFind.h"
#include "mergedview/MergedSearch.h"
#include "search/Narrowing.h"
#include "follow/Listing.h"
#include "textlist/LogView.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QSpinBox>
#include <algorithm>

namespace tools {

using textlist::LogView;
using textlist::TextSelection;

namespace {

constexpr int kProgressAfterMs = 500;

// "3,214 match", as the lines of the whole log searched so far.
QString matchingText(std::size_t n)
{
    return n == 0   ? LogFilter::tr("none match")
           : n == 1 ? LogFilter::tr("1 matches")
                    : LogFilter::tr("%1 match").arg(QLocale().toString(static_cast<qulonglong>(n)));
}

} // namespace

LogFilter::LogFilter(LogView* view, follow::Listing* listing, LogFind* find)
    : QObject(view), view_(view), listing_(listing), find_(find), search_(listing)
{
    // A new pattern is applied once the keys typed so far are taken, with no pause: its search
    // runs at once, and the next key cancels it.
    debounce_.setSingleShot(true);
    debounce_.setInterval(0);
    noteTimer_.setInterval(250);
    FindBar* bar = find->bar();
    connect(bar->showChoice(), &QComboBox::currentIndexChanged, this,
            [this](int index) { setShow(static_cast<search::Show>(index)); });
    connect(bar->contextChoice(), &QSpinBox::valueChanged, this, &LogFilter::setContext);
    connect(bar, &FindBar::timeEntryRemoved, this, &LogFilter::clearTimeWindow);
    bar->contextChoice()->setEnabled(false);
    connect(bar->field(), &QLineEdit::textChanged, this, &LogFilter::patternEdited);
    connect(bar->matchCase(), &QCheckBox::toggled, this, &LogFilter::patternEdited);
    connect(bar->regex(), &QCheckBox::toggled, this, &LogFilter::patternEdited);
    connect(&debounce_, &QTimer::timeout, this, [this] {
        if (show_ == search::Show::All)
            return;
        // A new pattern: the line in view stays in view, where the new filter shows it.
        const std::int64_t top = view_->topLine();
        anchor_ = Anchor{top, 0, {}};
        restart(true);
    });
    connect(&noteTimer_, &QTimer::timeout, this, &LogFilter::updateNote);
    connect(listing_, &follow::Listing::cleared, this, &LogFilter::onCleared);
    connect(listing_, &follow::Listing::indexingProgressed, this, &LogFilter::updateNote);
    connect(listing_, &follow::Listing::indexingFinished, this, &LogFilter::updateNote);
    connect(listing_, &follow::Listing::appended, this, &LogFilter::onAppended);
    // Lines found gone since the rows were decided: decided again, once no search runs.
    connect(listing_, &follow::Listing::goneLinesChanged, this, [this] {
        if (filtering_ && !search_.isRunning() && search_.goneStale())
            restart();
    });
    // The lines show other text (escapes hidden or shown): decided again, the top line kept.
    connect(view, &LogView::shownTextChanged, this, [this] {
        if (show_ == search::Show::All)
            return;
        anchor_ = Anchor{view_->topLine(), 0, {}};
        restart();
    });
    search_.onProgress = [this](search::FileSearch::Progress&& p) { onProgress(std::move(p)); };
    search_.onFinished = [this](const search::FileSearch::Outcome& o) { onFinished(o); };
    search_.onSearchFrom = [this](std::int64_t line) { rows_.eraseFrom(line); };
}

bool LogFilter::isComputing() const
{
    return search_.isRunning() || (merged_ && merged_->isRunning());
}

void LogFilter::filterMergedWith(mergedview::MergedSearch* search)
{
    merged_ = search;
    search->setParent(this);
    connect(search, &mergedview::MergedSearch::rowsChanging, this, [this] {
        if ((!filtering_ && !rows_.isWindowed()) || mergedAnchor_)
            return;
        // The rows move: the line in view is kept as its log's line, or the view follows the end.
        mergedAtEnd_ = view_->showsEnd() && !anchor_;
        if (mergedAtEnd_ || (!anchor_ && view_->rowCount() == 0))
            return;
        if (!anchor_)
            keepAnchor(); // else the line a restart keeps, still to be shown
        const TextSelection& s = anchor_->selection;
        mergedAnchor_ = MergedAnchor{merged_->sourceOf(anchor_->line), anchor_->height,
                                     merged_->sourceOf(s.isEmpty() ? -1 : s.begin().line), s.begin().column,
                                     merged_->sourceOf(s.isEmpty() ? -1 : s.end().line), s.end().column};
        anchor_.reset();
    });
    connect(search, &mergedview::MergedSearch::resultsChanged, this, [this] {
        if (!filtering_ && !rows_.isWindowed())
            return;
        if (filtering_)
            takeMerged();
        if (mergedAnchor_) {
            const MergedAnchor kept = *mergedAnchor_;
            mergedAnchor_.reset();
            const std::int64_t line = merged_->rowOf(kept.line);
            const std::int64_t begin = merged_->rowOf(kept.begin);
            const std::int64_t end = merged_->rowOf(kept.end);
            TextSelection selection;
            if (begin >= 0 && end >= 0)
                selection.selectRange({begin, kept.beginColumn}, {end, kept.endColumn});
            anchor_ = Anchor{std::max<std::int64_t>(0, line), line >= 0 ? kept.height : 0, selection};
            view_->selectRange({}, {}); // rows change meaning: the selection comes back with the anchor
        }
        if (anchor_)
            resolveAnchor();
        else
            view_->rowsChanged(mergedAtEnd_ || view_->showsEnd());
        updateNote();
    });
    connect(search, &mergedview::MergedSearch::finished, this, [this] {
        if (!filtering_)
            return;
        if (anchor_)
            resolveAnchor();
        view_->rowsChanged(false);
        updateNote();
        emit rowsDecided();
    });
}

void LogFilter::takeMerged()
{
    const std::vector<std::int64_t>& found = merged_->rows();
    const std::int64_t covered = merged_->covered();
    rows_.reset(show_);
    rows_.add({found.begin(), std::lower_bound(found.begin(), found.end(), covered)}, covered);
}

void LogFilter::setShow(search::Show show)
{
    if (show == show_)
        return;
    keepAnchor();
    show_ = show;
    {
        const QSignalBlocker block(find_->bar()->showChoice());
        find_->bar()->showChoice()->setCurrentIndex(static_cast<int>(show));
    }
    find_->bar()->contextChoice()->setEnabled(show == search::Show::Matching);
    restart();
    emit showChanged(show);
}

void LogFilter::setContext(int lines)
{
    lines = std::clamp(lines, 0, search::RowMap::kMaxContext);
    if (lines == rows_.context())
        return;
    const bool shownNow = filtering_ && show_ == search::Show::Matching;
    if (shownNow) {
        keepAnchor();
        view_->selectRange({}, {}); // rows change meaning: the selection comes back with the anchor
    }
    rows_.setContext(lines);
    {
        const QSignalBlocker block(find_->bar()->contextChoice());
        find_->bar()->contextChoice()->setValue(lines);
    }
    if (shownNow) {
        resolveAnchor();
        updateNote();
        emit rowsReset();
    }
    emit contextChanged(lines);
}

void LogFilter::setTimeWindow(std::int64_t fromLine, std::int64_t toLine, const QString& text)
{
    keepAnchor();
    rows_.setWindow(fromLine, toLine);
    find_->bar()->setTimeEntry(text);
    applyWindow();
}

void LogFilter::clearTimeWindow()
{
    if (!rows_.isWindowed())
        return;
    keepAnchor();
    rows_.clearWindow();
    find_->bar()->setTimeEntry({});
    applyWindow();
}

// The same matches over other rows: no search, only the list shown through them again.
void LogFilter::applyWindow()
{
    view_->selectRange({}, {}); // rows change meaning: the selection comes back with the anchor
    view_->setRowMap(filtering_ || rows_.isWindowed() ? &rows_ : nullptr);
    resolveAnchor();
    updateNote();
    emit rowsReset();
}

void LogFilter::keepAnchor()
{
    // The line to keep: the current match, else the selected line, else the top line, at the
    // height it has on screen now (the middle when it is off screen).
    TextSelection selection = view_->selection();
    std::int64_t line = view_->topLine();
    if (const auto& c = find_->current()) {
        // The current match is the selection, also when a filter hid it (and the selection
        // with it) on the way here.
        line = c->line;
        if (selection.isEmpty())
            selection.selectRange({c->line, c->start}, {c->line, c->start + c->length});
    } else if (!selection.isEmpty())
        line = selection.begin().line;
    const std::int64_t visible = std::max(1, view_->viewport()->height() / view_->rowHeight());
    std::int64_t height = visible / 2;
    const std::int64_t row = view_->rowOfLine(line);
    if (view_->rowCount() > 0 && view_->lineAtRow(row) == line && row >= view_->topRow() && row < view_->topRow() + visible)
        height = row - view_->topRow();
    anchor_ = Anchor{line, height, selection};
}

void LogFilter::patternEdited()
{
    if (show_ != search::Show::All)
        debounce_.start();
}

void LogFilter::restart(bool narrow)
{
    debounce_.stop();
    const search::Pattern before = pattern_;
    // A pattern grown from one whose rows are complete, in the listing they were decided on,
    // matches only lines among those: only the stretches around them are searched.
    narrow = narrow && filtering_ && search_.completeFor(view_->escapes()) && search::narrows(before, find_->pattern());
    search::LineSet earlier;
    if (narrow)
        earlier = rows_.matches();
    search_.cancel();
    pattern_ = find_->pattern();
    const search::Matcher matcher(pattern_);
    unusable_ = matcher.isEmpty()                 ? tr("All lines shown: nothing to match")
                : !matcher.error().isEmpty() ? tr("All lines shown: the expression is invalid")
                                             : QString();
    filtering_ = show_ != search::Show::All && matcher.usable();
    rows_.reset(filtering_ ? show_ : search::Show::All);
    view_->selectRange({}, {}); // rows change meaning: the selection comes back with the anchor
    view_->setRowMap(filtering_ || rows_.isWindowed() ? &rows_ : nullptr);
    if (filtering_ && !merged_)
        followIndex(search_.alongIndex(), listing_, view_->escapes(), pattern_);
    else
        search_.alongIndex().clear();
    if (merged_) {
        mergedAnchor_.reset();
        if (filtering_)
            merged_->start(pattern_); // takes its first results at once
        else
            merged_->cancel();
        resolveAnchor();
        updateNote();
        emit rowsReset();
        return;
    }
    const lines::FileLines& lines = listing_->lines();
    search_.begin(pattern_, view_->escapes()); // appends to nothing listed: the first listing is searched
    const lines::ListedStretch& stretch = search_.stretch();
    reachedOffset_ = stretch.first;
    if (filtering_ && lines.lineCount() > 0 && !stretch.path.empty()) {
        runClock_.start();
        noteTimer_.start();
        std::vector<search::SearchRange> ranges{{stretch.first, 0, stretch.end}};
        if (narrow)
            ranges = search::rangesAround(lines.index(), {0, stretch.first}, {lines.lineCount(), stretch.end},
                                          [&](std::int64_t line) -> std::int64_t {
                                              const std::size_t i = earlier.lowerBound(line);
                                              return i < earlier.size() ? earlier.at(i) : -1;
                                          });
        search_.search(std::move(ranges));
    }
    resolveAnchor();
    updateNote();
    emit rowsReset();
}

bool LogFilter::takeIndexingSearch()
{
    if (!filtering_)
        return false;
    const std::optional<search::ListingSearch::Taken> taken = search_.takeIndex(pattern_, view_->escapes());
    if (!taken)
        return false;
    rows_.reset(show_);
    const search::LineSet& found = taken->found;
    std::vector<std::int64_t> batch;
    constexpr std::size_t kBatch = 64 * 1024;
    for (std::size_t i = 0; i < found.size(); i += kBatch) {
        batch.clear();
        for (std::size_t j = i; j < std::min(found.size(), i + kBatch); ++j)
            batch.push_back(found.at(j));
        rows_.add(batch, batch.back() + 1);
    }
    rows_.add({}, taken->line);
    reachedOffset_ = taken->offset;
    search_.searchAfterTaken(*taken); // what is left may be gigabytes: its progress shows
    runClock_.start();
    noteTimer_.start();
    resolveAnchor();
    view_->rowsChanged(false);
    updateNote();
    emit rowsReset();
    return true;
}

void LogFilter::onProgress(search::FileSearch::Progress&& p)
{
    std::vector<std::int64_t> fresh;
    fresh.reserve(p.lines.size());
    for (std::int64_t line : p.lines)
        if ((rows_.matches().empty() || line > rows_.matches().back()) && (fresh.empty() || line > fresh.back()))
            fresh.push_back(line);
    rows_.add(fresh, p.reachedLine);
    reachedOffset_ = p.reachedOffset;
    if (anchor_)
        resolveAnchor();
    else
        view_->rowsChanged(search_.tailRun()); // lines a listing appended: the view follows the end
}

void LogFilter::onFinished(const search::FileSearch::Outcome& outcome)
{
    noteTimer_.stop();
    if (search_.goneStale()) {
        restart(); // lines went gone behind the search: the rows would not agree with them
        return;
    }
    const std::int64_t reached = search_.ended(outcome);
    if (outcome.complete)
        rows_.add({}, reached);
    // An incomplete search means the file changed under it (rotated, shrunk): the display step
    // lists it again, and the filter starts over then.
    const bool follow = search_.tailRun();
    search_.carryOn(outcome, filtering_);
    if (anchor_)
        resolveAnchor();
    view_->rowsChanged(follow);
    updateNote();
    emit rowsDecided();
}

void LogFilter::onCleared()
{
    // The lines of a time window are gone with the list.
    if (rows_.isWindowed()) {
        rows_.clearWindow();
        find_->bar()->setTimeEntry({});
        view_->setRowMap(filtering_ ? &rows_ : nullptr);
        if (!filtering_) {
            view_->rowsChanged(false);
            updateNote();
            emit rowsReset();
        }
    }
    if (!filtering_)
        return;
    search_.forget();
    noteTimer_.stop();
    rows_.reset(show_);
    view_->rowsChanged(false);
    updateNote();
    emit rowsReset();
}

void LogFilter::onAppended()
{
    if (!filtering_)
        return;
    if (!search_.appended() && !takeIndexingSearch()) // the whole log is listed now, or another stretch
        restart();
}

// Puts the anchor line back at its height once the filter has decided it (or has ended).
void LogFilter::resolveAnchor()
{
    if (!anchor_)
        return;
    const std::int64_t line = anchor_->line;
    // With context, whether the line shows waits for the matches after it too.
    if (filtering_ && isComputing() && rows_.covered() <= line + rows_.context()) {
        view_->rowsChanged(false);
        return;
    }
    const Anchor anchor = *anchor_;
    anchor_.reset();
    view_->rowsChanged(false);
    if (view_->rowCount() == 0)
        return;
    view_->scrollToRow(view_->rowOfLine(line) - anchor.height);
    // The selection comes back where all of it is shown.
    const TextSelection& s = anchor.selection;
    const auto shown = [this](std::int64_t l) { return !filtering_ || rows_.rowOf(l, view_->lineCount()) >= 0; };
    if (!s.isEmpty() && shown(s.begin().line) && shown(s.end().line))
        view_->selectRange(s.begin(), s.end());
}

void LogFilter::updateNote()
{
    QString note;
    if (show_ == search::Show::All && !rows_.isWindowed()) {
        note.clear();
    } else if (!unusable_.isEmpty() && !rows_.isWindowed()) {
        note = unusable_;
    } else if (search_.isRunning() && (!search_.tailRun() || search_.indexTail()) && runClock_.elapsed() >= kProgressAfterMs) {
        const lines::ListedStretch& stretch = search_.stretch();
        const double total = std::max<std::int64_t>(1, stretch.end - stretch.first);
        note = tr("Filtering… %1%").arg(static_cast<int>(100 * (reachedOffset_ - stretch.first) / total));
    } else {
        const std::int64_t rows = rows_.rowCount(view_->lineCount());
        note = rows == 1 ? tr("1 line shown") : tr("%1 lines shown").arg(QLocale().toString(rows));
        // Of the part listed so far: the whole log follows when indexed (not after a Clear,
        // which leaves only the lines listed since).
        if (listing_->isIndexing() && !listing_->indexCountsOnly()) {
            if (search_.alongIndex().isEmpty())
                note = tr("%1 · the whole log when indexed (%2%)").arg(note).arg(listing_->indexedPercent());
            else
                note = tr("%1 · %2 in %3")
                           .arg(note, matchingText(search_.alongIndex().foundCount()), searchedPart(search_.alongIndex(), listing_));
        }
    }
    // Set only when it changes: while following, every appended block ends a search.
    if (note != lastNote_) {
        lastNote_ = note;
        find_->bar()->setFilterNote(note);
    }
}

QActionGroup* addShowActions(QMenu* edit, const std::function<LogFilter*()>& current)
{
    edit->addSeparator();
    auto* group = new QActionGroup(edit);
    const QStringList names{LogFilter::tr("Show all lines"), LogFilter::tr("Show only matching lines"),
                            LogFilter::tr("Show all but matching lines")};
    for (int i = 0; i < names.size(); ++i) {
        QAction* action = edit->addAction(names[i]);
        action->setCheckable(true);
        action->setChecked(i == 0); // until checkShowAction tells the current filter's
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, group,
                         [current, i] { current()->setShow(static_cast<search::Show>(i)); });
    }
    return group;
}

void checkShowAction(QActionGroup* group, search::Show show)
{
    group->actions().at(static_cast<int>(show))->setChecked(true);
}

} // namespace tools
