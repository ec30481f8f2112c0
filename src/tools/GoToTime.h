#pragma once
#include "GoToTimeSearch.h"
#include "merge/TimeLookup.h"
#include "merge/TimeRecogniser.h"
#include "merge/UserTime.h"

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QMenu;

namespace follow {
class Listing;
}
namespace textlist {
class LogView;
}

namespace tools {

// Edit > Go to time…: asks for a time and selects the first line at or after it (with a filter
// on, the shown line nearest at or after it). The dialog shows the log's first and last time,
// and refuses, saying why, a time it cannot read or one that no line is at or after.
//
// The line is found by a binary search over the lines' times, on a worker (a merged view's rows,
// whose times are in memory, here); the dialog stays open and answering meanwhile, and after
// half a second says it is looking. Where the times read on the way do not run in order, the
// dialog says so and reads the log from its start on the worker instead. Cancel, OK again, and
// the list emptied end the search running.
class GoToTimeDialog : public QDialog {
    Q_OBJECT
public:
    // utcOffsetSeconds: local time, of the times typed and those written without a zone, as an
    // offset from UTC; unset: the process's time zone.
    // listing: what the view shows (its tab's; a merged tab's own is empty), which outlives the dialog.
    GoToTimeDialog(textlist::LogView* view, follow::Listing* listing, std::optional<std::int32_t> utcOffsetSeconds = {});
    ~GoToTimeDialog() override;

    QLineEdit* field() const { return field_; }
    QLabel* hint() const { return hint_; }
    QLabel* note() const { return note_; }
    // A worker is looking for the line; a read of the whole log is.
    bool isLooking() const { return search_->isRunning(); }
    bool isScanning() const { return isLooking() && way_ == TimeSearchWay::FromStart; }
    void accept() override;
    void reject() override;

    // Lines looked at from each end of the log for its first and last time.
    static constexpr std::int64_t kEndReach = 1000;

private:
    merge::TimeContext context() const;
    // The times of the list's lines: a single log's as listed, or a merged view's rows'.
    std::unique_ptr<merge::TimedLines> times() const;
    void showSpan();
    void refuse(const QString& why);
    // Selects the line found for micros and closes, unless the filter shows none at or after it.
    void go(std::int64_t line, std::int64_t micros);
    // Has the worker look for the line at or after micros; found() goes on from there.
    void look(std::int64_t micros, TimeSearchWay way);
    void found(const TimesFound& result);
    // What is said when no line is at or after micros.
    QString noLineAfter(std::int64_t micros) const;
    QString shown(std::int64_t micros) const;
    // The day of the log's last time (today when it has none), for the examples shown.
    QString exampleDate() const;

    textlist::LogView* view_;
    follow::Listing* listing_; // what the view shows
    std::optional<std::int32_t> offset_;
    std::optional<merge::TimeSpan> span_;
    bool spanStale_ = false;
    QLabel* prompt_;
    QLineEdit* field_;
    QLabel* hint_;
    QLabel* note_;
    GoToTimeSearch* search_;
    TimeSearchWay way_ = TimeSearchWay::Binary; // of the search running, or the last
    std::int64_t micros_ = 0;                    // the time it looks for
};

// Selects and shows a line of the list, or with a filter on the shown line nearest at or after
// it; false when no shown line is.
bool goToListLine(textlist::LogView* view, std::int64_t line);

// Adds "Go to time…" (Ctrl+Shift+G) to the Edit menu; it opens the dialog over the list that
// view gives when it is triggered.
QAction* addGoToTimeAction(QMenu* edit, std::function<textlist::LogView*()> view, std::function<follow::Listing*()> listing);

} // namespace tools
