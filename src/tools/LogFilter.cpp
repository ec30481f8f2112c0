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
    : QObject(view), view_(view), listing_(listing), find_(find)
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
    endWithIndex(indexingSearch_, listing_);
    connect(listing_, &follow::Listing::appended, this, &LogFilter::onAppended);
    // Lines found gone since the rows were decided: decided again, once no search runs.
    connect(listing_, &follow::Listing::goneLinesChanged, this, [this] {
        if (filtering_ && !searcher_.isRunning() && listing_->lines().goneBlocks() != goneAgreed_)
            restart();
    });
    // The lines show other text (escapes hidden or shown): decided again, the top line kept.
    connect(view, &LogView::shownTextChanged, this, [this] {
        if (show_ == search::Show::All)
            return;
        anchor_ = Anchor{view_->topLine(), 0, {}};
        restart();
    });
    searcher_.onProgress = [this](search::FileSearch::Progress&& p) { onProgress(std::move(p)); };
    searcher_.onFinished = [this](const search::FileSearch::Outcome& o) { onFinished(o); };
}

bool LogFilter::isComputing() const
{
    return searcher_.isRunning() || (merged_ && merged_->isRunning());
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
    const lines::FileLines& listed = listing_->lines();
    // A pattern grown from one whose rows are complete, in the listing they were decided on,
    // matches only lines among those: only the stretches around them are searched.
    narrow = narrow && filtering_ && complete_ && !searcher_.isRunning() && completeEscapes_ == view_->escapes() &&
             stretch_.continuedBy(listed) && listed.end() == stretch_.end && listed.goneBlocks() == goneAgreed_ &&
             search::narrows(before, find_->pattern());
    search::LineSet earlier;
    if (narrow)
        earlier = rows_.matches();
    searcher_.cancel();
    complete_ = false;
    tailDue_ = false;
    tailRun_ = false;
    indexTail_ = false;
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
        followIndex(indexingSearch_, listing_, view_->escapes(), pattern_);
    else
        indexingSearch_.clear();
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
    stretch_ = lines::ListedStretch::of(lines);
    tailOffset_ = stretch_.first;
    tailLine_ = 0;
    reachedOffset_ = stretch_.first;
    goneAgreed_ = lines.goneBlocks();
    goneFoundRun_ = 0;
    if (filtering_ && lines.lineCount() > 0 && !stretch_.path.empty()) {
        runClock_.start();
        noteTimer_.start();
        std::vector<search::SearchRange> ranges{{stretch_.first, 0, stretch_.end}};
        if (narrow)
            ranges = search::rangesAround(lines.index(), {0, stretch_.first}, {lines.lineCount(), stretch_.end},
                                          [&](std::int64_t line) -> std::int64_t {
                                              const std::size_t i = earlier.lowerBound(line);
                                              return i < earlier.size() ? earlier.at(i) : -1;
                                          });
        searcher_.start(pattern_, listing_->lines().snapshot(), std::move(ranges), view_->escapes());
    } else if (filtering_) {
        tailOffset_ = lines.end(); // nothing listed yet: the first listing is searched
    }
    resolveAnchor();
    updateNote();
    emit rowsReset();
}

bool LogFilter::takeIndexingSearch()
{
    if (!filtering_ || !canTake(indexingSearch_, listing_, view_->escapes(), pattern_))
        return false;
    const lines::FileLines& lines = listing_->lines();
    const std::int64_t line = indexingSearch_.searchedLine();
    const std::int64_t offset = indexingSearch_.searchedOffset();
    const search::LineSet found = indexingSearch_.take();
    searcher_.cancel();
    rows_.reset(show_);
    std::vector<std::int64_t> batch;
    constexpr std::size_t kBatch = 64 * 1024;
    for (std::size_t i = 0; i < found.size(); i += kBatch) {
        batch.clear();
        for (std::size_t j = i; j < std::min(found.size(), i + kBatch); ++j)
            batch.push_back(found.at(j));
        rows_.add(batch, batch.back() + 1);
    }
    rows_.add({}, line);
    stretch_ = lines::ListedStretch::of(lines);
    tailOffset_ = reachedOffset_ = offset;
    tailLine_ = line;
    goneAgreed_ = lines.goneBlocks();
    startTail();
    // What is left may be gigabytes: its progress shows as a full search's does.
    indexTail_ = true;
    runClock_.start();
    noteTimer_.start();
    resolveAnchor();
    view_->rowsChanged(false);
    updateNote();
    emit rowsReset();
    return true;
}

void LogFilter::startTail()
{
    const lines::FileLines& lines = listing_->lines();
    rows_.eraseFrom(tailLine_); // the open last line is decided again, grown
    stretch_.end = lines.end();
    tailRun_ = true;
    complete_ = false;
    goneFoundRun_ = 0;
    searcher_.start(pattern_, listing_->lines().snapshot(tailLine_), {{tailOffset_, tailLine_, stretch_.end}},
                     view_->escapes());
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
    goneAgreed_ += p.goneFound - goneFoundRun_;
    goneFoundRun_ = p.goneFound;
    if (p.bytesMoved)
        listing_->reportGoneBytes();
    if (anchor_)
        resolveAnchor();
    else
        view_->rowsChanged(tailRun_); // lines a listing appended: the view follows the end
}

void LogFilter::onFinished(const search::FileSearch::Outcome& outcome)
{
    noteTimer_.stop();
    indexTail_ = false;
    if (listing_->lines().goneBlocks() != goneAgreed_) {
        restart(); // lines went gone behind the search: the rows would not agree with them
        return;
    }
    if (outcome.complete) {
        tailOffset_ = outcome.tailOffset;
        tailLine_ = outcome.tailLine;
        rows_.add({}, tailLine_ + (tailOffset_ < stretch_.end ? 1 : 0));
    }
    // An incomplete search means the file changed under it (rotated, shrunk): the display step
    // lists it again, and the filter starts over then.
    const bool follow = tailRun_;
    if (tailDue_ && outcome.complete && listing_->lines().end() > stretch_.end) {
        tailDue_ = false;
        startTail();
    } else if (outcome.complete && filtering_) {
        complete_ = true;
        completeEscapes_ = view_->escapes();
    }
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
    searcher_.cancel();
    noteTimer_.stop();
    indexTail_ = false;
    rows_.reset(show_);
    stretch_ = {};
    complete_ = false;
    tailDue_ = false;
    view_->rowsChanged(false);
    updateNote();
    emit rowsReset();
}

void LogFilter::onAppended()
{
    if (!filtering_)
        return;
    const lines::FileLines& lines = listing_->lines();
    if (!stretch_.continuedBy(lines)) {
        if (!takeIndexingSearch()) // the whole log is listed now, or another stretch
            restart();
        return;
    }
    if (lines.end() == stretch_.end)
        return;
    if (searcher_.isRunning())
        tailDue_ = true;
    else
        startTail();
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
    } else if (searcher_.isRunning() && (!tailRun_ || indexTail_) && runClock_.elapsed() >= kProgressAfterMs) {
        const double total = std::max<std::int64_t>(1, stretch_.end - stretch_.first);
        note = tr("Filtering… %1%").arg(static_cast<int>(100 * (reachedOffset_ - stretch_.first) / total));
    } else {
        const std::int64_t rows = rows_.rowCount(view_->lineCount());
        note = rows == 1 ? tr("1 line shown") : tr("%1 lines shown").arg(QLocale().toString(rows));
        // Of the part listed so far: the whole log follows when indexed (not after a Clear,
        // which leaves only the lines listed since).
        if (listing_->isIndexing() && !listing_->indexCountsOnly()) {
            if (indexingSearch_.isEmpty())
                note = tr("%1 · the whole log when indexed (%2%)").arg(note).arg(listing_->indexedPercent());
            else
                note = tr("%1 · %2 in %3")
                           .arg(note, matchingText(indexingSearch_.foundCount()), searchedPart(indexingSearch_, listing_));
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
