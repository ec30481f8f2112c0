// What the current tab follows: Open, a file named or dropped, standard input, the display
// step, and the caption that names what is followed.
#include "FmSkarvel.h"

#include "desktop/ErrorGuard.h"
#include "platform/FileCheck.h"
#include "desktop/MessageBox.h"
#include "settings/ConfigLocation.h"
#include "textlist/LogView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>

namespace {

constexpr char kCaptionPrefix[] = "Skarvel by ZUK";

} // namespace

QString TFmSkarvel::fileNamePart(const std::string& path)
{
    const auto slash = path.rfind('/');
    return QFile::decodeName(QByteArray::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1)));
}

void TFmSkarvel::refreshCaption()
{
    if (const core::LogTab& tab = Tabs1->current(); tab.merged) {
        captionShows_.reset();
        const QString caption = QString("%1 - merged %2 : %3").arg(kCaptionPrefix, mergedNames(tab), follow::statusWord(tab.log.Status));
        if (caption != windowTitle())
            setWindowTitle(caption);
        return;
    }
    const follow::FollowedLog& followed = currentLog();
    // Every update tick asks; the text is made again only when what it shows has changed.
    // The encoding a file chose for itself (its byte order mark) is named after its name.
    const QString note = followed.listed.encoding.note();
    const QString status = follow::statusWord(followed.Status);
    if (captionShows_ && captionShows_->first == followed.TargetLog && captionShows_->second == status + note)
        return;
    captionShows_.emplace(followed.TargetLog, status + note);
    const QString name = note.isEmpty() ? shownName() : QString("%1 (%2)").arg(shownName(), note);
    const QString caption = followed.TargetLog.empty() && !followed.input
                                ? QString("%1 : %2").arg(kCaptionPrefix, status)
                                : QString("%1 - %2 : %3").arg(kCaptionPrefix, name, status);
    // Set only when it changes: every update tick refreshes it, and each change is a request
    // to the display server.
    if (caption != windowTitle())
        setWindowTitle(caption);
}

std::string TFmSkarvel::targetFile() const
{
    return fileOf(Tabs1->current());
}

std::string TFmSkarvel::fileOf(const core::LogTab& tab) const
{
    return tab.log.readFile(settings::resolveTarget(configPath_, tab.log.TargetLog));
}

QString TFmSkarvel::shownName() const
{
    return nameOf(currentLog());
}

QString TFmSkarvel::nameOf(const follow::FollowedLog& log)
{
    return log.input ? QStringLiteral("standard input") : fileNamePart(log.TargetLog);
}

void TFmSkarvel::PrintFileStrings(const std::string& path)
{
    core::LogTab& tab = Tabs1->current();
    follow::printFileStrings(tab.log.readFile(settings::resolveTarget(configPath_, path)), tab.log.listed, tab.log.listing,
                             currentSettings().encoding);
    tab.view->setNotice(tab.log.inputNotice());
}

void TFmSkarvel::printTabStrings(core::LogTab& tab)
{
    follow::printFileStrings(fileOf(tab), tab.log.listed, tab.log.listing, tab.encoding);
    tab.view->setNotice(tab.log.inputNotice());
}

void TFmSkarvel::Open1Click()
{
    if (Tabs1->current().merged) { // a merged tab lists no file of its own
        OpenTab1Click();
        return;
    }
    const std::string previousChoice = ODTarget.fileName();
    if (!currentLog().TargetLog.empty())
        ODTarget.setDirectory(QFileInfo(QFile::decodeName(QByteArray::fromStdString(
                                            settings::resolveTarget(configPath_, currentLog().TargetLog))))
                                  .absolutePath());
    ODTarget.execute();
    if (!openChosen(ODTarget.fileName()))
        ODTarget.setFileName(previousChoice); // a later cancelled Open does not come back to it
}

bool TFmSkarvel::openChosen(const std::string& path)
{
    follow::FollowedLog& followed = currentLog();
    const std::string previous = followed.TargetLog;
    followed.TargetLog = path;
    // Skarvel.conf holds one setting a line: a line break in the path would cut the file.
    const bool storable = followed.TargetLog.find_first_of("\r\n") == std::string::npos;
    if (!storable) {
        QString shown = QFile::decodeName(QByteArray::fromStdString(path));
        shown.replace('\r', QChar(0x240D)).replace('\n', QChar(0x240A));
        desktop::showMessageBox(this,
                                 QString("Cannot open \"%1\": its path contains a line break (CR or LF), and "
                                         "Skarvel.conf cannot store such a path. Rename the file or its folder.")
                                     .arg(shown),
                                 "Error");
    }
    if (storable && platform::fileExists(settings::resolveTarget(configPath_, followed.TargetLog))) {
        followed.input.reset(); // a file opened leaves standard input behind
        followed.listed.ReadPos = 0;
        currentLog().listing.Clear();
        PrintFileStrings(followed.TargetLog);
        saveSettings();
        recent_.add(targetFile());
        writePrefs();
    } else {
        // Nothing usable was chosen: the list and what it has read stay as they are.
        followed.TargetLog = previous;
        followed.CurrentSum = 0;
    }
    setWindowTitle(QString("%1 - %2 : %3").arg(kCaptionPrefix, shownName(), follow::statusWord(followed.Status)));
    captionShows_.reset(); // this form is Open's own: the next refresh sets the usual one
    if (!followed.listed.encoding.note().isEmpty())
        refreshCaption(); // and names the encoding the file chose at once
    refreshTabTitle(Tabs1->current());
    return storable;
}

void TFmSkarvel::openLog(const std::string& path)
{
    const QString why = platform::whyNotARegularFile(path);
    if (!why.isEmpty()) {
        const QString shown = QFile::decodeName(QByteArray::fromStdString(path));
        desktop::showMessageBox(this, QString("Cannot open \"%1\": %2.").arg(shown, why), "Error");
        return;
    }
    if (Tabs1->current().merged) {
        openInNewTab(path);
        return;
    }
    const std::string previousChoice = ODTarget.fileName();
    ODTarget.setFileName(path);
    if (!openChosen(path))
        ODTarget.setFileName(previousChoice);
}

void TFmSkarvel::openInput(std::unique_ptr<platform::InputSpool> spool)
{
    core::LogTab& tab = Tabs1->current();
    tab.log.input = std::move(spool);
    connect(tab.log.input.get(), &platform::InputSpool::finished, tab.view,
            [&tab] { tab.view->setNotice(tab.log.inputNotice()); });
    // A big piece of it listed on the worker reaches its end after the step.
    connect(&tab.log.listing, &follow::Listing::appendFinished, tab.view,
            [&tab] { tab.view->setNotice(tab.log.inputNotice()); });
    tab.log.listed.ReadPos = 0;
    tab.log.listing.Clear();
    PrintFileStrings(tab.log.TargetLog);
    if (!follow::isWatched(tab.log.Status))
        BtnStartClick();
    captionShows_.reset();
    refreshCaption();
    refreshTabTitle(tab);
}

void TFmSkarvel::dragEnterEvent(QDragEnterEvent* event)
{
    if (!platform::regularFiles(event->mimeData()).empty())
        event->acceptProposedAction();
}

void TFmSkarvel::dropEvent(QDropEvent* event)
{
    // One file opens in the current tab, as Open does; several open in new tabs, in order.
    const std::vector<std::string> files = platform::regularFiles(event->mimeData());
    if (files.empty())
        return;
    event->acceptProposedAction();
    for (const std::string& file : files)
        desktop::guarded(this, [&] { files.size() == 1 ? openLog(file) : openInNewTab(file); });
}
