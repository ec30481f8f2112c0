// The window's tabs: a new one set up as the window's options say, showing the current one in
// the controls, its title, opening in a new tab, closing, and the tabs kept for the next start.
#include "FmSkarvel.h"

#include "overview/OverviewStrip.h"
#include "desktop/MessageBox.h"
#include "platform/FileCheck.h"
#include "settings/ConfigLocation.h"
#include "settings/OpenTabs.h"
#include "textlist/FollowMark.h"
#include "textlist/LineGutter.h"
#include "textlist/ListPalette.h"
#include "textlist/LogView.h"
#include "timeline/Timeline.h"
#include "timeline/TimelineChart.h"
#include "core/EditMenu.h"
#include "tools/FilterPrefs.h"
#include "tools/LogFilter.h"
#include "tools/LogFind.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>

core::LogTab& TFmSkarvel::addTab(int index)
{
    core::LogTab& tab = Tabs1->insert(index);
    textlist::LogView* view = tab.view;
    QFont listFont("Arial");
    listFont.setPixelSize(11);
    view->setFont(listFont);
    textlist::keepOnButtonFace(view);
    tab.encoding = RBUTF8->isChecked() ? platform::Encoding::Utf8 : platform::Encoding::Ansi;
    follow::Listing* listing = &tab.log.listing;
    tab.find = new tools::LogFind(view, listing);
    tab.find->setOptions(prefs_.flag("find.matchCase", false), prefs_.flag("find.regex", false));
    connect(tab.find, &tools::LogFind::optionsChanged, this, &TFmSkarvel::saveFindOptions);
    tab.find->setHistory(&findHistory_);
    tab.filter = new tools::LogFilter(view, listing, tab.find);
    tools::keepFilterContext(*tab.filter, prefs_, [this] { writePrefs(); });
    connect(tab.filter, &tools::LogFilter::showChanged, this, [this, &tab](search::Show show) {
        if (&Tabs1->current() == &tab)
            tools::checkShowAction(Show1, show);
    });
    view->setMenuExtras(core::findActions(Edit1));
    tab.gutter = new textlist::LineGutter(view, &tab.log.listing);
    tab.gutter->setShown(LineNumbers1->isChecked());
    tab.timeline = new timeline::Timeline(view, listing, tab.filter, &Highlighter1);
    view->setLineColours(&Highlighter1);
    tab.overview = new overview::OverviewStrip(view, listing, tab.find, tab.filter);
    tab.overview->setRules(Highlighter1.rules());
    view->endFollow().setKeepEnd(KeepEnd1->isChecked());
    view->setEscapes(TerminalColours1->isChecked() ? terminal::Escapes::Hidden : terminal::Escapes::Shown);
    view->setWrapLines(WrapLines1->isChecked());
    // Bytes found rewritten while watching: the next update tick lists the file again.
    connect(listing, &follow::Listing::listedBytesGone, this, [&tab] {
        if (tab.log.Status == follow::WatchStatus::Started)
            tab.log.Status = follow::WatchStatus::Updating;
    });
    // What the listing could not throw to a handler (its index failing to read) is shown here.
    connect(listing, &follow::Listing::failed, this, [this](const QString& text) { desktop::showMessageBox(this, text, "Error"); });
    connect(listing, &follow::Listing::appended, this, [this, &tab] {
        if (&Tabs1->current() != &tab && !tab.unseenLines && Tabs1->isOpen(&tab)) {
            tab.unseenLines = true;
            refreshTabTitle(tab);
        }
    });
    refreshTabTitle(tab);
    return tab;
}

void TFmSkarvel::showCurrentTab()
{
    core::LogTab& tab = Tabs1->current();
    const bool hadFocus = MFileList && MFileList->hasFocus();
    MFileList = tab.view;
    Find1 = tab.find;
    Filter1 = tab.filter;
    Gutter1 = tab.gutter;
    TimelineChart1->setTimeline(tab.timeline);
    if (!tab.merged)
        (tab.encoding == platform::Encoding::Utf8 ? RBUTF8 : RBANSI)->setChecked(true);
    enableForTab(tab);
    showWatchButton(tab);
    tools::checkShowAction(Show1, tab.filter->show());
    setTabOrder(MFileList, BtnStart);
    if (tab.unseenLines) {
        tab.unseenLines = false;
        refreshTabTitle(tab);
    }
    if (hadFocus || Tabs1->count() > 1)
        MFileList->setFocus();
    refreshCaption();
}

void TFmSkarvel::refreshTabTitle(core::LogTab& tab)
{
    const int index = Tabs1->indexOf(&tab);
    if (tab.merged) {
        Tabs1->setTitle(index, QString("Merged (%1)").arg(tab.merged->sources()), mergedNames(tab));
        return;
    }
    const std::string& target = tab.log.TargetLog;
    Tabs1->setTitle(index, target.empty() && !tab.log.input ? QString("(no log)") : nameOf(tab.log),
                    tab.log.input ? nameOf(tab.log) : QFile::decodeName(QByteArray::fromStdString(fileOf(tab))));
}

void TFmSkarvel::OpenTab1Click()
{
    const std::string previousChoice = ODTarget.fileName();
    if (!currentLog().TargetLog.empty())
        ODTarget.setDirectory(QFileInfo(QFile::decodeName(QByteArray::fromStdString(targetFile()))).absolutePath());
    if (!ODTarget.execute())
        return;
    const std::string chosen = ODTarget.fileName();
    ODTarget.setFileName(previousChoice); // openInNewTab makes it the dialog's once it is open
    openInNewTab(chosen);
}

void TFmSkarvel::openInNewTab(const std::string& path)
{
    const QString why = platform::whyNotARegularFile(settings::resolveTarget(configPath_, path));
    if (!why.isEmpty()) {
        const QString shown = QFile::decodeName(QByteArray::fromStdString(path));
        desktop::showMessageBox(this, QString("Cannot open \"%1\": %2.").arg(shown, why), "Error");
        return;
    }
    const int before = Tabs1->currentIndex();
    core::LogTab& tab = addTab(Tabs1->count());
    Tabs1->setCurrent(Tabs1->indexOf(&tab));
    const std::string previousChoice = ODTarget.fileName();
    ODTarget.setFileName(path);
    if (!openChosen(path)) {
        ODTarget.setFileName(previousChoice);
        Tabs1->setCurrent(before);
        Tabs1->remove(Tabs1->indexOf(&tab));
    }
}

void TFmSkarvel::closeTab(int index)
{
    if (index < 0 || index >= Tabs1->count())
        return;
    core::LogTab& closing = Tabs1->at(index);
    if (Tabs1->count() == 1) {
        // The window keeps one tab: the last one closed leaves it empty, with no target.
        core::LogTab& empty = addTab(1);
        Tabs1->setCurrent(1);
        (void)empty;
    }
    if (!closing.log.TargetLog.empty())
        closedTarget_ = closing.log.TargetLog;
    closing.log.Status = follow::WatchStatus::Idle;
    closing.log.releaseCheckedFile();
    for (core::LogTab* tab : Tabs1->all())
        if (tab->merged)
            tab->merged->dropSource(&closing.log.listing);
    closing.merged.reset(); // a closed merged tab follows its logs no more
    Tabs1->remove(Tabs1->indexOf(&closing));
    startTimersIfWatching();
}

void TFmSkarvel::restoreTabs()
{
    const settings::OpenTabs kept = settings::OpenTabs::read(prefs_);
    if (kept.paths.size() < 2)
        return;
    // The current one is the stored target, listed already; the others go before and after it.
    core::LogTab* current = &Tabs1->current();
    for (std::size_t i = 0; i < kept.paths.size(); ++i) {
        if (static_cast<int>(i) == kept.current)
            continue;
        const std::string& path = kept.paths[i];
        if (!platform::whyNotARegularFile(settings::resolveTarget(configPath_, path)).isEmpty())
            continue; // gone since: the tab is not opened again
        const int at = static_cast<int>(i) < kept.current ? Tabs1->indexOf(current) : Tabs1->count();
        core::LogTab& tab = addTab(at);
        tab.log.TargetLog = path;
        refreshTabTitle(tab);
        printTabStrings(tab);
        if (tab.unseenLines) {
            tab.unseenLines = false; // what it held before is no news
            refreshTabTitle(tab);
        }
    }
}

void TFmSkarvel::storeTabs()
{
    settings::OpenTabs open;
    for (const core::LogTab* tab : Tabs1->all()) {
        if (&tab->log == &storedLog())
            open.current = static_cast<int>(open.paths.size());
        if (!tab->log.TargetLog.empty() && !tab->log.input) // standard input is gone once the program ends
            open.paths.push_back(tab->log.TargetLog);
    }
    // A single log is Skarvel.conf's alone: the preferences change only when there were tabs.
    if (open.paths.size() < 2 && prefs_.value("tabs.1").empty())
        return;
    if (open.paths.size() < 2)
        open.paths.clear();
    open.store(prefs_);
    writePrefs();
}
