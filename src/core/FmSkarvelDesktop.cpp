// The main window's desktop conventions: a log opened from the command line, a drop or
// File > Recent; the keyboard (mnemonics, Ctrl+O, Ctrl+Q, F5); View > Keep the end in view.
#include "FmSkarvel.h"

#include "tools/RecentMenu.h"
#include "platform/ErrorGuard.h"
#include "platform/FileCheck.h"
#include "platform/MessageBox.h"
#include "textlist/FollowMark.h"
#include "textlist/LogView.h"
#include "tools/ViewMenu.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

namespace {

constexpr char kKeepEndKey[] = "view.keepEndInView";

// The file a local URL names, as bytes: its path's percent escapes stand for bytes, which
// need not be UTF-8 (QUrl::toLocalFile would turn those into U+FFFD).
std::string localFileBytes(const QUrl& url)
{
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    const QString host = url.host();
    if (host.isEmpty() || host.compare("localhost", Qt::CaseInsensitive) == 0)
        return path.toStdString();
    return "//" + host.toStdString() + path.toStdString(); // as toLocalFile gives it
}

// The first regular file among the dropped URLs; folders and non-local URLs do not count.
std::string firstRegularFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const std::string path = localFileBytes(url);
        if (platform::whyNotARegularFile(path).isEmpty())
            return path;
    }
    return {};
}

} // namespace

void TFmSkarvel::setUpDesktop()
{
    re1->setTitle("&File");
    Edit1->setTitle("&Edit");
    About1->setText("&About");
    Open1->setText("&Open");
    Open1->setShortcut(QKeySequence::Open);
    Exit1->setText("E&xit");
    Exit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    Recent1 = new QMenu("&Recent", re1);
    re1->insertMenu(Exit1, Recent1);
    re1->insertSeparator(Exit1);
    connect(Recent1, &QMenu::aboutToShow, this, [this] {
        core::fillRecentMenu(
            Recent1, recent_.entries(),
            [this](const std::string& path) { platform::guarded(this, [&] { openLog(path); }); },
            [this] {
                recent_.clear();
                writePrefs();
            });
    });

    // The button keeps its place; the key works wherever the focus is in the window.
    WatchKey1 = new QAction("Watch / Stop", this);
    WatchKey1->setShortcut(QKeySequence(Qt::Key_F5));
    addAction(WatchKey1);
    BtnStart->setToolTip("Watch / Stop (F5)");
    connect(WatchKey1, &QAction::triggered, BtnStart, &QPushButton::click);

    View1 = textlist::addViewMenu(MainMenu1, About1);
    MFileList->endFollow().setKeepEnd(prefs_.flag(kKeepEndKey, true));
    KeepEnd1 = textlist::addKeepEndAction(View1, MFileList);
    connect(KeepEnd1, &QAction::toggled, this, [this](bool on) {
        prefs_.setFlag(kKeepEndKey, on);
        writePrefs();
    });

    setAcceptDrops(true);
}

void TFmSkarvel::openLog(const std::string& path)
{
    const QString why = platform::whyNotARegularFile(path);
    if (!why.isEmpty()) {
        const QString shown = QFile::decodeName(QByteArray::fromStdString(path));
        platform::showMessageBox(this, QString("Cannot open \"%1\": %2.").arg(shown, why), "Error");
        return;
    }
    const std::string previousChoice = ODTarget.fileName();
    ODTarget.setFileName(path);
    if (!openChosen(path))
        ODTarget.setFileName(previousChoice);
}

void TFmSkarvel::dragEnterEvent(QDragEnterEvent* event)
{
    if (!firstRegularFile(event->mimeData()).empty())
        event->acceptProposedAction();
}

void TFmSkarvel::dropEvent(QDropEvent* event)
{
    const std::string file = firstRegularFile(event->mimeData());
    if (file.empty())
        return;
    event->acceptProposedAction();
    platform::guarded(this, [&] { openLog(file); });
}
