/*
 * Turns what is typed or toggled in the find bar into a running search, and keeps the bar, the
 * highlights and the pattern history in step with it. Edits go through patternEdited to
 * applyPattern, which rebuilds the matcher, starts or cancels the search and leaves a pending
 * request for the first match. Results return through the callbacks the constructor sets on
 * search_, or through the merged search's signals once one is given. active_ ties them together:
 * results count only while it is true, and closing the bar or applying an unusable pattern lowers
 * it.
 */
#include "LogFind.h"

#include "FindBar.h"
#include "FindHistory.h"
#include "mergedview/MergedSearch.h"
#include "search/Narrowing.h"
#include "follow/Listing.h"
#include "textlist/LogView.h"

#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <utility>

namespace tools {

using textlist::LogView;
using textlist::TextPoint;
using textlist::TextSelection;

LogFind::LogFind(LogView* view, follow::Listing* listing) : QObject(view), view_(view), listing_(listing), bar_(new FindBar(view)), search_(listing)
{
    bar_->hide();
    // Single shot, because updateStatus and typingPaused read isActive() as typing still going on;
    // a repeating timer would hold back an expression's error for good.
    pause_.setSingleShot(true);
    pause_.setInterval(150);
    statusTimer_.setInterval(250);
    // The highlights get the address of matcher_ once; applyPattern assigns into the same member,
    // so the address stays valid for each new pattern.
    highlights_.setMatcher(&matcher_);
    highlights_.setLead([this](std::int64_t line) { return view_->leadOfLine(line); });
    viewport_ = view_->viewport();
    viewport_->installEventFilter(this);

    connect(bar_->field(), &QLineEdit::textChanged, this, &LogFind::patternEdited);
    const auto optionToggled = [this] {
        emit optionsChanged(bar_->matchCase()->isChecked(), bar_->regex()->isChecked());
        patternEdited();
    };
    connect(bar_->matchCase(), &QCheckBox::toggled, this, optionToggled);
    connect(bar_->regex(), &QCheckBox::toggled, this, optionToggled);
    connect(&pause_, &QTimer::timeout, this, [this] {
        // Read and lowered in one step, so a pause adds its pattern to the history at most once.
        if (std::exchange(shownInPause_, false))
            remember(false);
        updateStatus(); // an invalid expression says so now
    });
    connect(&statusTimer_, &QTimer::timeout, this, &LogFind::updateStatus);
    connect(bar_, &FindBar::nextRequested, this, &LogFind::findNext);
    connect(bar_, &FindBar::previousRequested, this, &LogFind::findPrevious);
    connect(bar_, &FindBar::closeRequested, this, &LogFind::close);
    connect(bar_, &FindBar::historyChosen, this, [this] { remember(true); });
    connect(bar_, &FindBar::rowsChanged, this, [this] {
        if (isOpen()) {
            view_->setBottomMargin(bar_->sizeHint().height());
            placeBar();
        }
    });
    connect(listing_, &follow::Listing::cleared, this, &LogFind::onCleared);
    connect(listing_, &follow::Listing::appended, this, &LogFind::onAppended);
    for (auto signal : {&follow::Listing::indexingProgressed, &follow::Listing::indexingFinished})
        connect(listing_, signal, this, [this] {
            if (active_)
                updateStatus();
        });
    connect(listing_, &follow::Listing::goneLinesChanged, this, [this] {
        // A running search is left to end: onFinished makes the same check then.
        if (!search_.isRunning())
            searchAgainIfGone();
    });
    // The lines show other text (escapes hidden or shown): the matches are searched again.
    connect(view_, &LogView::shownTextChanged, this, [this] {
        // Not narrowed: lines that did not match the old shown text may match the new one.
        if (isOpen())
            applyPattern();
    });
    search_.onProgress = [this](search::FileSearch::Progress&& p) { onProgress(std::move(p)); };
    search_.onFinished = [this](const search::FileSearch::Outcome& o) { onFinished(o); };
    search_.onSearchFrom = [this](std::int64_t line) {
        after_.eraseFrom(line);
        coveredAfter_ = std::min(coveredAfter_, line);
        firstBeforeRange_ = 1;
    };
}

void LogFind::searchMergedWith(mergedview::MergedSearch* search)
{
    merged_ = search;
    search->setParent(this);
    // Row numbers are about to change, so the current match is kept as a line of its own log,
    // which takeMerged turns back into a row. A place already kept is not overwritten before it is
    // used.
    connect(search, &mergedview::MergedSearch::rowsChanging, this, [this] {
        if (const auto& c = highlights_.current(); c && !currentSource_)
            currentSource_ = merged_->sourceOf(c->line);
    });
    connect(search, &mergedview::MergedSearch::resultsChanged, this, [this] {
        if (active_)
            takeMerged();
    });
    connect(search, &mergedview::MergedSearch::finished, this, [this] {
        if (!active_)
            return;
        resolvePending();
        updateStatus();
        emit searchFinished();
    });
}

bool LogFind::isOpen() const
{
    return bar_->isVisible();
}

search::Pattern LogFind::pattern() const
{
    return {bar_->field()->text(), bar_->matchCase()->isChecked(), bar_->regex()->isChecked()};
}

void LogFind::setHistory(FindHistory* history)
{
    history_ = history;
    // history_ is read at each call, so a null history simply offers no entries.
    bar_->setHistory([this] { return history_ ? history_->entries(true) : std::vector<search::Pattern>{}; });
}

void LogFind::remember(bool used)
{
    const search::Pattern p = pattern();
    if (!history_ || p.text.isEmpty())
        return;
    if (p == used_ || (!used && bar_->stepsHistory()))
        return; // already kept as used, or only looked at
    std::optional<search::Pattern> replacing;
    // Either may be the prefix of the other: after "err", both "error" and "er" replace it, while
    // "warn" becomes an entry of its own.
    if (typedEntry_ && (p.text.startsWith(typedEntry_->text) || typedEntry_->text.startsWith(p.text)))
        replacing = typedEntry_;
    history_->add(p, replacing);
    if (used) {
        // Typing on from a used pattern must add a new entry, not replace the used one.
        typedEntry_.reset();
        used_ = p;
        bar_->leaveHistory(); // Up starts again from the newest
    } else {
        typedEntry_ = p;
    }
}

void LogFind::setOptions(bool matchCase, bool regex)
{
    // Without the blockers, each box changed would emit optionsChanged and apply the pattern
    // again.
    const QSignalBlocker a(bar_->matchCase());
    const QSignalBlocker b(bar_->regex());
    bar_->matchCase()->setChecked(matchCase);
    bar_->regex()->setChecked(regex);
}

void LogFind::open()
{
    const TextSelection& s = view_->selection();
    if (!s.isEmpty() && s.begin().line == s.end().line) {
        const QString selected = view_->selectedText();
        // While the bar is hidden, the edit this sets off starts no search; showBar does, since
        // active_ is then false.
        if (!selected.isEmpty() && selected != bar_->field()->text())
            bar_->field()->setText(selected);
    }
    showBar();
}

void LogFind::showBar()
{
    if (!isOpen()) {
        bar_->show();
        view_->setBottomMargin(bar_->sizeHint().height());
        placeBar();
        view_->setLineMarks(&highlights_);
    }
    bar_->field()->setFocus();
    bar_->field()->selectAll();
    if (!active_ && !bar_->field()->text().isEmpty())
        applyPattern(); // reopened: search again
    updateStatus();
}

void LogFind::close()
{
    typedEntry_.reset(); // the next pattern typed is another search
    used_.reset();
    // A pattern whose pause has not ended is dropped here without entering the history.
    pause_.stop();
    shownInPause_ = false;
    cancelSearch();
    search_.alongIndex().clear();
    active_ = false;
    highlights_.setCurrent(std::nullopt);
    bar_->hide();
    view_->setBottomMargin(0);
    view_->setLineMarks(nullptr);
    view_->setFocus();
}

void LogFind::placeBar()
{
    // QRect::bottom() is the last row inside: a viewport at 0 with height 400 gives 399, so the
    // bar starts at 400, in the margin below.
    const QRect area = view_->viewport()->geometry();
    bar_->setGeometry(area.left(), area.bottom() + 1, area.width(), bar_->sizeHint().height());
}

bool LogFind::eventFilter(QObject* watched, QEvent* event)
{
    // Compared with the pointer kept, not asked of the view: the view may be half destroyed
    // when its viewport's last events arrive.
    if (watched == viewport_ && event->type() == QEvent::Resize && isOpen())
        placeBar();
    return QObject::eventFilter(watched, event);
}

void LogFind::patternEdited()
{
    // What was being searched for is no longer wanted: the search for the new pattern replaces
    // it at once (narrowed to the lines the last one matched, where it can be). Whether the
    // pattern counts as used waits for a pause.
    pending_.reset();
    shownInPause_ = false;
    if (bar_->field()->text().isEmpty())
        pause_.stop();
    else
        pause_.start();
    applyPattern(true);
}

void LogFind::applyPattern(bool narrow)
{
    // Taken before matcher_ is replaced, since narrowing compares the old pattern with the new.
    const search::Pattern before = matcher_.pattern();
    matcher_ = search::Matcher(pattern());
    highlights_.setCurrent(std::nullopt);
    wrapNote_.clear();
    view_->viewport()->update();
    if (!matcher_.usable() || !isOpen()) {
        cancelSearch();
        search_.alongIndex().clear();
        active_ = false;
        updateStatus();
        return;
    }
    startFull(narrow && search::narrows(before, matcher_.pattern()));
    // Set after startFull, which picks split_, the line the search starts from.
    pending_ = Pending{true, {split_, 0}};
    resolvePending();
    updateStatus();
}

} // namespace tools
