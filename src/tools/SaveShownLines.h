#pragma once
#include "desktop/SaveDialog.h"
#include "search/ShownLinesSaver.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>

class QAction;
class QMenu;
class QProgressDialog;
class QWidget;

namespace follow {
class Listing;
}
namespace textlist {
class LogView;
}

namespace tools {

// File > Save shown lines as… (Ctrl+Shift+S): writes the lines the list shows, exactly as
// listed (in a filtered view only those, else the whole list), to a file chosen in the save
// dialog. The save runs on a worker; one that takes longer than half a second shows its
// progress in a dialog whose Cancel leaves the target as it was. The log the list shows, the
// file the window follows and the rotated copy the lines are read from are never written over.
// view, listing and followed give, when the entry is chosen, the list, the listing it shows and
// the file its window follows.
class SaveShownLines : public QObject {
    Q_OBJECT
public:
    static constexpr int kProgressAfterMs = 500;

    // Puts the entry into file, before the separator above before (or before before itself).
    SaveShownLines(QWidget* window, QMenu* file, QAction* before, std::function<textlist::LogView*()> view,
                   std::function<follow::Listing*()> listing, std::function<std::string()> followed);

    QAction* action() const { return action_; }
    bool isSaving() const { return saver_.isRunning(); }
    // The progress dialog of the running save, made when it starts and shown after a while
    // (tests shorten it).
    QProgressDialog* progress() const { return progress_; }
    void setProgressAfter(int ms) { progressAfterMs_ = ms; }

    // What the entry does: asks where, then starts the save.
    void save();

signals:
    // A save ended: written, failed or cancelled.
    void finished();

private:
    void onFinished(const search::ShownLinesWriter::Outcome& outcome);
    void endProgress();

    QWidget* window_;
    QAction* action_;
    std::function<textlist::LogView*()> view_;
    std::function<follow::Listing*()> listing_;
    std::function<std::string()> followed_;
    desktop::SaveDialog dialog_;
    search::ShownLinesSaver saver_;
    QPointer<follow::Listing> saving_; // the listing the running save is of
    QString targetName_;
    QProgressDialog* progress_ = nullptr;
    int progressAfterMs_ = kProgressAfterMs;
};

} // namespace tools
