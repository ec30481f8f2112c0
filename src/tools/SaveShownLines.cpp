/*
 * Takes the lines a list shows at one moment and has a background saver write them to a file the
 * user picks. save() runs its checks first, asks for the target, then packs a snapshot, a row map
 * and the identities it must not overwrite into one request for saver_. The saver answers through
 * the callbacks set in the constructor. A started save ends in onFinished() or in the cancel
 * handler; both take the progress dialog down, enable the action again and emit finished().
 */
#include "SaveShownLines.h"

#include "platform/FileAccess.h"
#include "desktop/MessageBox.h"
#include "search/ShownText.h"
#include "follow/Listing.h"
#include "textlist/LogView.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QProgressDialog>

namespace tools {

namespace {

QString shownName(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// "svc.log" -> "svc-shown.log": a name that does not start with the log's, so it is never
// taken for a rotated copy of it.
QString proposedName(const QString& log)
{
    const QFileInfo info(log);
    if (info.fileName().isEmpty())
        return QStringLiteral("shown-lines.log");
    // The suffix runs from the first dot, so "svc.log.1" gives "svc-shown.log.1", and "syslog",
    // which has none, gives "syslog-shown".
    const QString suffix = info.completeSuffix();
    return info.baseName() + QStringLiteral("-shown") + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

QString linesText(std::int64_t count)
{
    return count == 1 ? QObject::tr("1 line") : QObject::tr("%1 lines").arg(QLocale().toString(count));
}

} // namespace

SaveShownLines::SaveShownLines(QWidget* window, QMenu* file, QAction* before, std::function<textlist::LogView*()> view,
                               std::function<follow::Listing*()> listing, std::function<std::string()> followed)
    : QObject(window), window_(window), view_(std::move(view)), listing_(std::move(listing)), followed_(std::move(followed)),
      dialog_(window, tr("Save shown lines as"))
{
    action_ = new QAction(tr("&Save shown lines as…"), file);
    action_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    const QList<QAction*> actions = file->actions();
    const qsizetype at = actions.indexOf(before);
    // With Open, separator, Quit and before being Quit, at is 2 and the entry lands between Open
    // and the separator. The at > 0 test covers both a before that comes first and one that is not
    // in the menu (-1).
    file->insertAction(at > 0 && actions[at - 1]->isSeparator() ? actions[at - 1] : before, action_);
    connect(action_, &QAction::triggered, this, &SaveShownLines::save);
    saver_.onFinished = [this](const search::ShownLinesWriter::Outcome& outcome) { onFinished(outcome); };
    saver_.onProgress = [this](int percent) {
        if (progress_)
            progress_->setValue(percent);
    };
}

void SaveShownLines::save()
{
    textlist::LogView* view = view_ ? view_() : nullptr;
    // save() is public, so the disabled action alone does not keep a second save from starting.
    if (!view || saver_.isRunning())
        return;
    follow::Listing* listing = listing_();
    if (listing->isListing()) {
        desktop::showMessageBox(window_, tr("The log is still being listed: save its lines once the listing has ended."),
                                 "Skarvel");
        return;
    }
    if (listing->isIndexing()) { // only a part of the log is listed yet
        desktop::showMessageBox(window_,
                                 tr("The log is still being indexed (%1%): save its lines once it is indexed.")
                                     .arg(listing->indexedPercent()),
                                 "Skarvel");
        return;
    }
    const std::int64_t rows = view->rowCount();
    if (rows == 0) {
        desktop::showMessageBox(window_, tr("No lines are shown: there is nothing to save."), "Skarvel");
        return;
    }
    const std::string followed = followed_ ? followed_() : std::string();
    const std::string log = listing->lines().path().empty() ? followed : listing->lines().path();
    const QString logName = shownName(log);
    const std::optional<std::string> target =
        dialog_.execute(log.empty() ? QString() : QFileInfo(logName).absolutePath(), proposedName(logName));
    if (!target)
        return;

    // What is shown now is saved, whatever is listed or filtered meanwhile.
    search::SaveRequest request;
    request.snapshot = listing->lines().snapshot(0);
    // The row map is copied into the request, so a later filter change does not reach the running
    // save.
    request.rows = view->rowMap() ? *view->rowMap() : search::RowMap(search::Show::All);
    request.target = *target;
    const QString open = tr("it is the open log");
    // Files are refused by identity as well as by current name: once a log is renamed and a new
    // one takes its name, this entry stands for the listed file and the loop below adds the new
    // one.
    if (!request.snapshot.path.empty())
        request.refused.push_back({request.snapshot.identity, open});
    for (const std::string& path : {request.snapshot.path, followed})
        if (const platform::FileStatus now = platform::statPath(path); now.isFile)
            request.refused.push_back({now.identity, open}); // what the log's name holds now
    if (request.snapshot.bytes)
        if (const platform::FileIdentity copy = request.snapshot.bytes->copyIdentity(); !(copy == platform::FileIdentity{}))
            request.refused.push_back({copy, tr("it is the rotated copy the listed lines are read from")});
    // An empty refusal means the target may be written. Nothing has been changed yet, so returning
    // here needs no cleanup.
    if (const QString refusal = search::ShownLinesWriter::refusal(*target, request.refused); !refusal.isEmpty()) {
        desktop::showMessageBox(window_, refusal, "Error");
        return;
    }

    targetName_ = QFileInfo(shownName(*target)).fileName();
    saving_ = listing;
    action_->setEnabled(false);
    progress_ = new QProgressDialog(tr("Saving %1 to \"%2\"…").arg(linesText(rows), targetName_),
                                    tr("Cancel"), 0, 100, window_);
    progress_->setWindowTitle(tr("Save shown lines"));
    // Left on, these would let the dialog reset and hide itself at 100, before the saver has
    // reported its outcome.
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setMinimumDuration(progressAfterMs_);
    progress_->setValue(0);
    connect(progress_, &QProgressDialog::canceled, this, [this] {
        saver_.cancel(); // the worker removes what it wrote
        endProgress();
        action_->setEnabled(true);
        emit finished();
    });
    saver_.start(std::move(request));
}

void SaveShownLines::endProgress()
{
    if (!progress_)
        return;
    // The member is cleared first, so a later progress report finds no dialog. The deletion is
    // deferred because the cancel handler gets here from the dialog's own signal.
    QProgressDialog* dialog = progress_;
    progress_ = nullptr;
    dialog->disconnect(this);
    dialog->hide();
    dialog->deleteLater();
}

void SaveShownLines::onFinished(const search::ShownLinesWriter::Outcome& outcome)
{
    endProgress();
    action_->setEnabled(true);
    // saving_ is null if the listing was destroyed during the save.
    if (outcome.bytesMoved && saving_)
        saving_->reportGoneBytes();
    // A complete save with no gone lines shows no message, nor does an incomplete one without an
    // error text.
    if (!outcome.complete && !outcome.error.isEmpty())
        desktop::showMessageBox(window_, outcome.error, "Error");
    else if (outcome.complete && outcome.goneLines > 0)
        desktop::showMessageBox(window_,
                                 tr("Saved %1 to \"%2\". %3 no longer in the log, saved as \"%4\".")
                                     .arg(linesText(outcome.lines), targetName_,
                                          outcome.goneLines == 1 ? tr("1 of them was")
                                                                 : tr("%1 of them were").arg(QLocale().toString(outcome.goneLines)),
                                          search::goneLineMark()),
                                 "Skarvel");
    emit finished();
}

} // namespace tools
