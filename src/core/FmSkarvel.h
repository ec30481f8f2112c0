#pragma once
#include "LogTabs.h"
#include "follow/FollowedLog.h"
#include "desktop/ErrorGuard.h"
#include "desktop/OpenDialog.h"
#include "settings/ConfigFile.h"
#include "settings/Preferences.h"
#include "settings/RecentFiles.h"
#include "tools/FindHistory.h"
#include "highlight/HighlightRules.h"

#include <QMainWindow>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QTimer;

namespace textlist {
class LineGutter;
class LogView;
}
namespace tools {
class LogFilter;
class LogFind;
class SaveShownLines;
}
namespace timeline {
class TimelineChart;
}
class TFmAbout;

// The main window: owns the open logs (a tab each), the controls and both timers, and reacts to
// every event of the program. The controls show and act on the current tab's log; the timers
// serve every log being watched. Each handler runs inside the error guard: a failure ends the
// handler and is reported, and the program goes on.
class TFmSkarvel : public QMainWindow {
    Q_OBJECT
public:
    // The client area below the menu bar, at which the controls are laid out.
    static constexpr int kClientWidth = 655;
    static constexpr int kClientHeight = 434;
    // The smallest client area, at which no control covers another: any lower and the Clear
    // button, which keeps to the bottom edge, would cover the second slider; the list keeps
    // 200 pixels of width.
    static constexpr int kMinClientWidth = 257;
    static constexpr int kMinClientHeight = kClientHeight;

    // configPath: where Skarvel.conf is read and written.
    explicit TFmSkarvel(std::string configPath, QWidget* parent = nullptr);
    void setAboutWindow(TFmAbout* about) { FmAbout = about; }

    // Event handlers, public so that tests drive them as the event loop does.
    void FormShow();
    void Open1Click();
    void Exit1Click();
    void About1Click();
    void BtnClearClick();
    void BtnStartClick();
    void CheckingTimerTimer();
    void SystemTimerTimer();
    void TBSpeed1Change();
    void TBSpeed2Change();

    // Opens path (its bytes, from the command line, a drop or File > Recent) as a successful
    // File > Open of it would; a file that is missing or no regular file is refused with a
    // message that names it and says why, and the previous target stays.
    void openLog(const std::string& path);
    // The files of the command line: the first opens as openLog does, each other one in a tab
    // of its own, in their order. Given any, the tabs kept from the last run are not opened
    // again. Call before the window is first shown.
    void setStartFiles(std::vector<std::string> files) { startFiles_ = std::move(files); }

    // Tabs: File > Open in new tab asks for a file and opens it in a new tab; openInNewTab opens
    // path so (refused as openLog refuses, and then no tab is added). closeTab closes one (the
    // last one leaves an empty tab with no target, as at the first start).
    void OpenTab1Click();
    void openInNewTab(const std::string& path);
    void closeTab(int index);
    core::LogTabs* Tabs1;
    // File > Merge open logs (Ctrl+M): a tab whose list holds the lines of the logs open in the
    // other tabs in time order, made current; with fewer than two logs open it says so.
    // Watch in it watches every merged log. View > Log names leads each merged row with its
    // log's name (kept in the preferences).
    QAction* Merge1;
    QAction* LogNames1;
    void Merge1Click();
    // Lists and follows standard input, kept in spool, from its start, watching at once; the
    // caption names it and Skarvel.conf keeps the stored target. Opening a file leaves it.
    void openInput(std::unique_ptr<platform::InputSpool> spool);

    // The display step on path (TargetLog as stored): lists what it holds beyond ReadPos.
    void PrintFileStrings(const std::string& path);
    // The file TargetLog names: a relative one lies in the settings file's folder.
    std::string targetFile() const;
    // Sets the caption from TargetLog and Status.
    void refreshCaption();
    static QString fileNamePart(const std::string& path);

    // The current tab's followed log: its target, watch status, ReadPos and change check.
    follow::FollowedLog& currentLog() { return Tabs1->current().log; }
    const follow::FollowedLog& currentLog() const { return Tabs1->current().log; }
    std::int32_t CheckingSpeed = 300;
    std::int32_t UpdatingSpeed = 300;

    // Controls. MFileList, Find1, Filter1 and Gutter1 are the current tab's.
    textlist::LogView* MFileList = nullptr;
    QMenuBar* MainMenu1;
    QMenu* re1;
    QAction* Open1;
    QAction* OpenTab1;
    QAction* CloseTab1;
    QAction* NextTab1;
    QAction* PreviousTab1;
    QAction* Exit1;
    QAction* About1;
    desktop::OpenDialog ODTarget;
    QTimer* CheckingTimer;
    QTimer* SystemTimer;
    QPushButton* BtnStart;
    QSlider* TBSpeed1;
    QLabel* Label1;
    QSlider* TBSpeed2;
    QLabel* Label2;
    QPushButton* BtnClear;
    QRadioButton* RBANSI;
    QRadioButton* RBUTF8;
    // Find in the list: the Edit menu and the find bar with its search.
    QMenu* Edit1;
    tools::LogFind* Find1 = nullptr;
    // Desktop conventions: File > Recent, View > Keep the end in view, F5 for Watch/Stop.
    QMenu* Recent1;
    QMenu* View1;
    QAction* KeepEnd1;
    QAction* WatchKey1;
    QAction* GoToLine1;
    QActionGroup* Show1;
    QAction* GoToTime1;
    // File > Save shown lines as….
    tools::SaveShownLines* SaveShown1;
    // The filter: Show all / only matching / all but matching lines, in the bar and Edit menu.
    tools::LogFilter* Filter1 = nullptr;
    // The View menu: line numbers and highlight rules (kept in the preferences file).
    QAction* LineNumbers1;
    textlist::LineGutter* Gutter1 = nullptr;
    QAction* Highlights1;
    QAction* TerminalColours1; // escapes hidden, their colours drawn (kept in the preferences)
    QAction* WrapLines1;       // long lines wrapped at the list's width (kept in the preferences)
    highlight::LineHighlighter Highlighter1;
    void Highlights1Click();
    // View > Timeline: the current tab's timeline above its list (kept in the preferences).
    QAction* Timeline1;
    timeline::TimelineChart* TimelineChart1;

    // Showing the window the first time runs FormShow, once the window is on screen, so that a
    // long first listing already has a window to repaint.
    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FormCreate();
    void FormClose();
    settings::Settings currentSettings() const;
    void saveSettings();
    void saveFindOptions(bool matchCase, bool regex);
    // Every open tab's list, for the options that apply to all of them.
    QList<textlist::LogView*> allLists() const;
    // Keeps an option's check in the preferences under key whenever it is toggled.
    void keepFlag(QAction* action, const char* key);
    void setUpDesktop();
    // The part of Open after the dialog: false when path was refused for its line break.
    bool openChosen(const std::string& path);
    void writePrefs();
    // Tabs: a new one with its list and tools set up as the window's options say; showing the
    // current one in the controls; its title; the display step of one tab.
    core::LogTab& addTab(int index);
    void showCurrentTab();
    void refreshTabTitle(core::LogTab& tab);
    void printTabStrings(core::LogTab& tab);
    void stepWatched();
    void startTimersIfWatching();
    // The Watch button's caption: "Stop" while the tab's log is watched, else "Watch".
    void showWatchButton(const core::LogTab& tab);
    std::string fileOf(const core::LogTab& tab) const;
    void restoreTabs();
    void storeTabs();
    QString shownName() const; // the caption's name for what is followed
    static QString nameOf(const follow::FollowedLog& log);
    // Merged tabs: watching each merged log (false, with a message, when one cannot be); the
    // window's entries that act on one log alone are off while a merged tab is current.
    bool startWatching(core::LogTab& tab);
    void stopWatching(core::LogTab& tab);
    void watchMerged(core::LogTab& merged);
    void enableForTab(const core::LogTab& tab);
    QString mergedNames(const core::LogTab& merged) const;
    // The log that Skarvel.conf names: the current tab's, or with a merged tab current the
    // first log it merges.
    const follow::FollowedLog& storedLog() const;

    std::vector<std::string> startFiles_;
    std::string configPath_;
    // The target of the tab closed last: Skarvel.conf keeps it while no tab follows a log, so
    // that closing every tab never forgets the log to list at the next start.
    std::string closedTarget_;
    std::optional<std::pair<std::string, QString>> captionShows_; // target and status of the caption
    TFmAbout* FmAbout = nullptr;
    bool shown_ = false;
    desktop::TickReports checkReports_;
    desktop::TickReports updateReports_;
    // The per-user preferences beside Skarvel.conf; a problem reading or writing them is
    // reported once.
    settings::Preferences prefs_;
    QString prefsMessage_;
    bool prefsWriteReported_ = false;
    settings::RecentFiles recent_{prefs_};
    tools::FindHistory findHistory_{prefs_, [this] { writePrefs(); }};
};
