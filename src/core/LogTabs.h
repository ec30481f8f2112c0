#pragma once
#include "follow/FollowedLog.h"
#include "follow/ListingRows.h"
#include "platform/Encoding.h"
#include "mergedview/MergedView.h"

#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

class QStackedWidget;
class QTabBar;

namespace textlist {
class LineGutter;
class LogView;
}
namespace tools {
class LogFilter;
class LogFind;
}
namespace timeline {
class TimelineModel;
}
namespace overview {
class OverviewStrip;
}

namespace core {

// One log open in the window: what it follows and how, and the list and tools that show it.
struct LogTab {
    follow::FollowedLog log;
    // The list's rows: the log's listing (made right after it, so the list hears it first).
    follow::ListingRows rows{&log.listing};
    platform::Encoding encoding = platform::Encoding::Ansi;
    bool unseenLines = false; // lines arrived while another tab was shown
    textlist::LogView* view = nullptr;
    tools::LogFind* find = nullptr;
    tools::LogFilter* filter = nullptr;
    textlist::LineGutter* gutter = nullptr;
    timeline::TimelineModel* timeline = nullptr; // a merged tab's counts its logs' lines
    overview::OverviewStrip* overview = nullptr;
    // A merged tab: the lines of other tabs' logs in time order; it follows no log of its own
    // and has no overview strip.
    std::unique_ptr<mergedview::MergedView> merged;
};

// The list area of the window: the list of each open log, one shown at a time, and above them
// a tab bar while more than one is open (the lists give up its height). A middle click or a
// tab's close button asks to close it. A closed tab ends its listing at once and is deleted
// when the event that closed it has been handled.
class LogTabs : public QWidget {
    Q_OBJECT
public:
    explicit LogTabs(QWidget* parent);
    ~LogTabs() override;

    // Adds a tab at index (at the end when out of range), with a list showing its log's listing;
    // the caller fills in the rest of the tab. The current tab stays current.
    LogTab& insert(int index);
    void remove(int index);
    int count() const { return static_cast<int>(tabs_.size()); }
    LogTab& at(int index) { return *tabs_.at(static_cast<std::size_t>(index)); }
    int indexOf(const LogTab* tab) const;
    bool isOpen(const LogTab* tab) const { return indexOf(tab) >= 0; }
    // The open tabs now.
    std::vector<LogTab*> all() const;

    int currentIndex() const { return current_; }
    LogTab& current() { return at(current_); }
    const LogTab& current() const { return *tabs_.at(static_cast<std::size_t>(current_)); }
    void setCurrent(int index);
    // Shows the tab after (step 1) or before (step -1) the current one, round the ends.
    void step(int by);

    // The tab's title: its name, marked while it has lines not yet seen; the tooltip says more.
    void setTitle(int index, const QString& name, const QString& tooltip);
    QString title(int index) const;
    QTabBar* bar() const { return bar_; }
    // Puts a strip between the tab bar and the lists, which give up its height while it shows.
    void setAboveLists(QWidget* strip);

signals:
    void currentChanged(int index);
    void closeRequested(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void barIndexChanged(int index);
    void showBarWhenSeveral();
    void deleteClosed();

    QTabBar* bar_;
    QStackedWidget* stack_;
    std::vector<std::unique_ptr<LogTab>> tabs_;
    std::vector<std::unique_ptr<LogTab>> closed_; // deleted at the next turn of the event loop
    std::vector<QString> names_;
    int current_ = -1;
};

} // namespace core
