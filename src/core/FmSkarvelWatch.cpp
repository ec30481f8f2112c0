// Watching: the Watch / Stop and Clear buttons, and the two timers' ticks, the check and the
// update, that serve every watched tab.
#include "FmSkarvel.h"

#include "desktop/MessageBox.h"
#include "platform/FileAccess.h"
#include "unpack/Format.h"

#include <QPushButton>
#include <QTimer>
#include <exception>

void TFmSkarvel::BtnClearClick()
{
    if (Tabs1->current().merged)
        return; // its lines are its logs': Clear acts in their tabs
    currentLog().listing.Clear();
}

void TFmSkarvel::BtnStartClick()
{
    core::LogTab& tab = Tabs1->current();
    if (tab.merged) {
        watchMerged(tab);
        return;
    }
    if (!follow::isWatched(tab.log.Status))
        startWatching(tab);
    else
        stopWatching(tab);
    showWatchButton(tab);
}

void TFmSkarvel::showWatchButton(const core::LogTab& tab)
{
    BtnStart->setText(follow::isWatched(tab.log.Status) ? "Stop" : "Watch");
}

bool TFmSkarvel::startWatching(core::LogTab& tab)
{
    const std::string file = fileOf(tab);
    if (!platform::fileExists(file)) {
        desktop::showMessageBox(this, "Log file not found", "Error");
        return false;
    }
    if (const unpack::Format packed = unpack::formatOfPath(file); packed != unpack::Format::Plain) {
        desktop::showMessageBox(this, QString("This log is compressed (%1): a compressed log can't be followed.")
                                           .arg(unpack::formatName(packed)), "Skarvel");
        return false;
    }
    // A list that found its bytes rewritten is listed again by the first update tick.
    tab.log.Status = tab.log.listing.bytesGone() ? follow::WatchStatus::Updating : follow::WatchStatus::Started;
    CheckingTimer->start();
    SystemTimer->start();
    return true;
}

void TFmSkarvel::stopWatching(core::LogTab& tab)
{
    tab.log.Status = follow::WatchStatus::Idle;
    tab.log.releaseCheckedFile();
    // The timers serve every watched tab: they stop with the last one.
    startTimersIfWatching();
}

void TFmSkarvel::startTimersIfWatching()
{
    bool any = false;
    for (const core::LogTab* tab : Tabs1->all())
        any = any || follow::isWatched(tab->log.Status);
    if (!any) {
        CheckingTimer->stop();
        SystemTimer->stop();
    } else if (!CheckingTimer->isActive()) {
        CheckingTimer->start();
        SystemTimer->start();
    }
}

namespace {

// Runs step for each tab in turn, so that one log's failure does not keep the others from
// theirs; the first failure is thrown on afterwards, for the tick to report.
template <class Step>
void forEachTab(const std::vector<core::LogTab*>& tabs, Step&& step)
{
    std::exception_ptr failure;
    for (core::LogTab* tab : tabs) {
        try {
            step(*tab);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

void TFmSkarvel::CheckingTimerTimer()
{
    // Every log that is followed: an idle one is not, whatever tab is shown.
    forEachTab(Tabs1->all(), [this](core::LogTab& tab) {
        if (follow::isWatched(tab.log.Status) && !tab.merged)
            tab.log.check(fileOf(tab));
    });
}

void TFmSkarvel::SystemTimerTimer()
{
    refreshCaption();
    stepWatched();
}

void TFmSkarvel::stepWatched()
{
    forEachTab(Tabs1->all(), [this](core::LogTab& tab) {
        follow::FollowedLog& log = tab.log;
        // While a listing runs on the worker, the step waits: the status stays "updating".
        if (log.Status != follow::WatchStatus::Updating || tab.log.listing.isListing() || tab.merged)
            return;
        // Set before the step: a check tick that runs while the step's listing runs on the
        // worker, and sees more, sets "updating" again and so gets its own step. A failed step
        // leaves "updating" for the next tick to try again (a failure on the worker does the
        // same when it is told, see FollowedLog).
        log.Status = follow::WatchStatus::Started;
        try {
            if (&tab == &Tabs1->current())
                PrintFileStrings(log.TargetLog);
            else
                printTabStrings(tab);
        } catch (...) {
            if (log.Status == follow::WatchStatus::Started)
                log.Status = follow::WatchStatus::Updating;
            throw;
        }
    });
}
