// The window's merged tabs: making one, watching its logs, and what the window offers while
// one is current.
#include "FmSkarvel.h"

#include "overview/OverviewStrip.h"
#include "desktop/MessageBox.h"
#include "textlist/LogView.h"
#include "timeline/MergedTimeline.h"
#include "core/EditMenu.h"
#include "tools/LogFilter.h"
#include "tools/LogFind.h"
#include "mergedview/MergedSearch.h"
#include "mergedview/MergedView.h"
#include "tools/SaveShownLines.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

void TFmSkarvel::Merge1Click()
{
    std::vector<core::LogTab*> logs;
    for (core::LogTab* tab : Tabs1->all())
        if (!tab->merged && (!tab->log.TargetLog.empty() || tab->log.input))
            logs.push_back(tab);
    if (logs.size() < 2) {
        desktop::showMessageBox(this,
                                 "Merging needs at least two open logs. Open more with File > Open in new tab (Ctrl+T).",
                                 "Skarvel");
        return;
    }
    // One merged view at a time: a new merge takes the place of the one before.
    for (core::LogTab* tab : Tabs1->all())
        if (tab->merged)
            closeTab(Tabs1->indexOf(tab));

    core::LogTab& merged = addTab(Tabs1->count());
    // Its tools over the log's own lines would see none: the merged tab's timeline counts its
    // logs' lines, and it has no overview strip.
    delete merged.timeline;
    merged.timeline = nullptr;
    delete merged.overview;
    merged.overview = nullptr;
    merged.view->setRightMargin(0);
    std::vector<mergedview::MergedView::Source> sources;
    std::vector<textlist::LogView*> lists;
    for (core::LogTab* tab : logs) {
        follow::FollowedLog* log = &tab->log;
        sources.push_back({&log->listing, [log] { return nameOf(*log); }});
        lists.push_back(tab->view);
    }
    merged.merged = std::make_unique<mergedview::MergedView>(merged.view, std::move(sources));
    merged.merged->setNamesShown(LogNames1->isChecked());
    merged.timeline = new timeline::MergedTimeline(merged.view, merged.merged.get(), lists, &Highlighter1);
    // Find and the filter search the merged logs in their own lists.
    merged.find->searchMergedWith(new mergedview::MergedSearch(merged.merged.get(), merged.find));
    merged.filter->filterMergedWith(new mergedview::MergedSearch(merged.merged.get(), merged.filter));
    const bool allWatched = std::all_of(logs.begin(), logs.end(), [](const core::LogTab* t) { return follow::isWatched(t->log.Status); });
    merged.log.Status = allWatched ? follow::WatchStatus::Started : follow::WatchStatus::Idle;
    connect(merged.merged.get(), &mergedview::MergedView::changed, this, [this, &merged] {
        if (&Tabs1->current() != &merged && !merged.unseenLines && Tabs1->isOpen(&merged)) {
            merged.unseenLines = true;
            refreshTabTitle(merged);
        }
    });
    refreshTabTitle(merged);
    Tabs1->setCurrent(Tabs1->indexOf(&merged));
}

void TFmSkarvel::watchMerged(core::LogTab& merged)
{
    // Watch follows every merged log; Stop stops them all.
    std::vector<core::LogTab*> logs;
    for (core::LogTab* tab : Tabs1->all())
        for (int i = 0; i < merged.merged->sources(); ++i)
            if (&tab->log.listing == merged.merged->sourceList(i))
                logs.push_back(tab);
    // The merged tab follows no file itself: its status says whether all its logs are watched.
    if (!follow::isWatched(merged.log.Status)) {
        bool all = true;
        for (core::LogTab* tab : logs)
            if (!follow::isWatched(tab->log.Status))
                all = startWatching(*tab) && all;
        merged.log.Status = all && !logs.empty() ? follow::WatchStatus::Started : follow::WatchStatus::Idle;
        if (follow::isWatched(merged.log.Status)) {
            CheckingTimer->start();
            SystemTimer->start();
        }
    } else {
        for (core::LogTab* tab : logs)
            if (follow::isWatched(tab->log.Status))
                stopWatching(*tab);
        merged.log.Status = follow::WatchStatus::Idle;
        startTimersIfWatching();
    }
    showWatchButton(merged);
    refreshCaption();
}

void TFmSkarvel::enableForTab(const core::LogTab& tab)
{
    // What reads one log's own lines, or lists a file into the tab, has nothing to act on in
    // a merged tab.
    const bool single = !tab.merged;
    for (QAction* action : {GoToLine1, SaveShown1->action()})
        action->setEnabled(single);
    for (QWidget* control : {static_cast<QWidget*>(BtnClear), static_cast<QWidget*>(RBANSI), static_cast<QWidget*>(RBUTF8)})
        control->setEnabled(single);
}

QString TFmSkarvel::mergedNames(const core::LogTab& merged) const
{
    QStringList names;
    for (int i = 0; i < merged.merged->sources(); ++i)
        if (!merged.merged->rows().isDropped(i))
            names << merged.merged->rows().sourceName(i);
    return names.join(", ");
}

const follow::FollowedLog& TFmSkarvel::storedLog() const
{
    const core::LogTab& current = Tabs1->current();
    if (!current.merged)
        return current.log;
    for (core::LogTab* tab : Tabs1->all())
        for (int i = 0; i < current.merged->sources(); ++i)
            if (&tab->log.listing == current.merged->sourceList(i) && !tab->log.TargetLog.empty())
                return tab->log;
    return current.log;
}
