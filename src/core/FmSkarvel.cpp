#include "FmSkarvel.h"

#include "about/FmAbout.h"
#include "overview/OverviewStrip.h"
#include "desktop/Anchors.h"
#include "desktop/Centre.h"
#include "desktop/ErrorGuard.h"
#include "platform/FileCheck.h"
#include "desktop/FitText.h"
#include "desktop/MessageBox.h"
#include "unpack/Format.h"
#include "settings/ConfigFile.h"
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
#include "tools/GoToLine.h"
#include "tools/GoToTime.h"
#include "highlight/HighlightPrefs.h"
#include "highlight/HighlightsDialog.h"
#include "tools/LogFilter.h"
#include "tools/LogFind.h"
#include "core/RecentMenu.h"
#include "core/TerminalColours.h"
#include "tools/SaveShownLines.h"
#include "core/ViewMenu.h"
#include "core/WrapLines.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

using desktop::Anchors;

namespace {

constexpr char kCaptionPrefix[] = "Skarvel by ZUK";
constexpr char kKeepEndKey[] = "view.keepEndInView";
constexpr char kTerminalColoursKey[] = "view.terminalColours";
constexpr char kWrapLinesKey[] = "view.wrapLines";
constexpr char kLogNamesKey[] = "view.logNames";

QSlider* makeSpeedSlider(QWidget* parent, QRect geometry)
{
    auto* slider = new QSlider(Qt::Vertical, parent);
    slider->setRange(10, 999);
    slider->setInvertedAppearance(true); // 10 at the top, 999 at the bottom
    slider->setInvertedControls(true);
    slider->setPageStep(50);
    slider->setValue(300);
    slider->setGeometry(geometry);
    return slider;
}

// A speed label's text once its slider has moved: "Chk:250ms".
QString speedCaption(const char* prefix, int ms)
{
    return QString("%1%2ms").arg(prefix).arg(ms);
}

// Every text the speed labels can show.
QStringList speedCaptions()
{
    QStringList all{"Chk:", "Upd:"};
    for (int ms = 10; ms <= 999; ++ms)
        all << speedCaption("Chk:", ms) << speedCaption("Upd:", ms);
    return all;
}

} // namespace

TFmSkarvel::TFmSkarvel(std::string configPath, QWidget* parent)
    : QMainWindow(parent), ODTarget(this), configPath_(std::move(configPath)),
      prefs_(settings::Preferences::pathBeside(configPath_))
{
    auto* client = new QWidget(this);
    setCentralWidget(client);
    // The layout's sizes were made for an 11-pixel window font; larger ones would not fit.
    QFont controlFont = client->font();
    controlFont.setPixelSize(11);
    client->setFont(controlFont);

    // The list area: the current tab's list fills it; a tab bar takes its top while several
    // logs are open.
    Tabs1 = new core::LogTabs(client);
    Tabs1->setGeometry(2, 2, 598, 429);

    MainMenu1 = menuBar();
    re1 = MainMenu1->addMenu("File");
    Open1 = re1->addAction("Open");
    OpenTab1 = re1->addAction("Open in new &tab…");
    OpenTab1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    CloseTab1 = re1->addAction("&Close tab");
    CloseTab1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    Merge1 = re1->addAction("&Merge open logs");
    Merge1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    re1->addSeparator();
    Exit1 = re1->addAction("Exit");
    About1 = MainMenu1->addAction("About");

    CheckingTimer = new QTimer(this);
    SystemTimer = new QTimer(this);
    CheckingTimer->setInterval(300);
    SystemTimer->setInterval(300);

    BtnStart = new QPushButton("Watch", client);
    BtnStart->setGeometry(607, 2, 41, 29);
    RBANSI = new QRadioButton("ANSI", client);
    RBANSI->setGeometry(603, 42, 50, 17);
    RBANSI->setChecked(true);
    RBUTF8 = new QRadioButton("UTF-8", client);
    RBUTF8->setGeometry(603, 59, 52, 17);
    Label1 = new QLabel("Chk:", client);
    Label1->setGeometry(601, 85, 22, 13);
    TBSpeed1 = makeSpeedSlider(client, {619, 96, 27, 144});
    Label2 = new QLabel("Upd:", client);
    Label2->setGeometry(601, 242, 23, 13);
    TBSpeed2 = makeSpeedSlider(client, {619, 256, 27, 144});
    BtnClear = new QPushButton("Clear", client);
    BtnClear->setGeometry(607, 402, 41, 29);
    // The labels' texts grow to "Upd:100ms", and the radio captions fill their buttons: where the
    // window font is too wide for the room they have (up to the client's right edge), they get a
    // narrower one. Labels take the width their text needs, from where they stand.
    const QFont labelFont = desktop::fitTextToRoom(Label1, speedCaptions(), kClientWidth - Label1->x());
    Label2->setFont(labelFont);
    const QFont radioFont = desktop::fitTextToRoom(RBUTF8, {RBUTF8->text()}, RBUTF8->width());
    RBANSI->setFont(radioFont);
    // The first label stands just above its slider and keeps to the room there: its texts reach
    // below the baseline no further than that.
    for (QLabel* label : {Label1, Label2})
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setMaximumHeight(TBSpeed1->y() - Label1->y());
    Label1->adjustSize();
    Label2->adjustSize();

    auto* anchors = new Anchors(client, {kClientWidth, kClientHeight});
    anchors->keep(Tabs1, Anchors::Left | Anchors::Top | Anchors::Right | Anchors::Bottom);
    for (QWidget* w : {static_cast<QWidget*>(BtnStart), static_cast<QWidget*>(RBANSI), static_cast<QWidget*>(RBUTF8),
                       static_cast<QWidget*>(Label1), static_cast<QWidget*>(TBSpeed1), static_cast<QWidget*>(Label2),
                       static_cast<QWidget*>(TBSpeed2)})
        anchors->keep(w, Anchors::Top | Anchors::Right);
    anchors->keep(BtnClear, Anchors::Right | Anchors::Bottom);

    setTabOrder(BtnStart, TBSpeed1);
    setTabOrder(TBSpeed1, TBSpeed2);
    setTabOrder(TBSpeed2, BtnClear);
    setTabOrder(BtnClear, RBANSI);
    setTabOrder(RBANSI, RBUTF8);

    const auto guard = [this](void (TFmSkarvel::*handler)()) {
        return [this, handler] { desktop::guarded(this, [&] { (this->*handler)(); }); };
    };
    const auto guardTick = [this](void (TFmSkarvel::*handler)(), desktop::TickReports& reports) {
        return [this, handler, &reports] { desktop::guardedTick(this, reports, [&] { (this->*handler)(); }); };
    };
    connect(Open1, &QAction::triggered, this, guard(&TFmSkarvel::Open1Click));
    connect(OpenTab1, &QAction::triggered, this, guard(&TFmSkarvel::OpenTab1Click));
    connect(Merge1, &QAction::triggered, this, guard(&TFmSkarvel::Merge1Click));
    connect(CloseTab1, &QAction::triggered, this, [this] { desktop::guarded(this, [&] { closeTab(Tabs1->currentIndex()); }); });
    connect(Tabs1, &core::LogTabs::closeRequested, this, [this](int index) { desktop::guarded(this, [&] { closeTab(index); }); });
    connect(Tabs1, &core::LogTabs::currentChanged, this, [this] { desktop::guarded(this, [&] { showCurrentTab(); }); });
    connect(Exit1, &QAction::triggered, this, guard(&TFmSkarvel::Exit1Click));
    connect(About1, &QAction::triggered, this, guard(&TFmSkarvel::About1Click));
    connect(BtnClear, &QPushButton::clicked, this, guard(&TFmSkarvel::BtnClearClick));
    connect(BtnStart, &QPushButton::clicked, this, guard(&TFmSkarvel::BtnStartClick));
    connect(TBSpeed1, &QSlider::valueChanged, this, guard(&TFmSkarvel::TBSpeed1Change));
    connect(TBSpeed2, &QSlider::valueChanged, this, guard(&TFmSkarvel::TBSpeed2Change));
    // The radio chooses the current tab's encoding; each tab keeps its own.
    connect(RBUTF8, &QRadioButton::toggled, this, [this](bool utf8) {
        Tabs1->current().encoding = utf8 ? platform::Encoding::Utf8 : platform::Encoding::Ansi;
    });
    connect(CheckingTimer, &QTimer::timeout, this, guardTick(&TFmSkarvel::CheckingTimerTimer, checkReports_));
    connect(SystemTimer, &QTimer::timeout, this, guardTick(&TFmSkarvel::SystemTimerTimer, updateReports_));

    // Find: the Edit menu between File and About, acting on the current tab's list and find.
    Edit1 = core::addEditMenu(
        MainMenu1, About1, [this] { return MFileList; }, [this] { return Find1; });
    prefsMessage_ = prefs_.load();
    setUpDesktop();
    Show1 = tools::addShowActions(Edit1, [this] { return Filter1; });
    GoToLine1 = tools::addGoToLineAction(Edit1, [this] { return MFileList; });
    GoToTime1 = tools::addGoToTimeAction(Edit1, [this] { return MFileList; });
    // After Recent, before the separator above Close tab.
    QAction* afterRecent = re1->actions().at(re1->actions().indexOf(CloseTab1) - 1);
    SaveShown1 = new tools::SaveShownLines(this, re1, afterRecent, [this] { return MFileList; }, [this] { return targetFile(); });

    // View (made with the desktop entries above): line numbers, on as they were left.
    LineNumbers1 = core::addViewOption(View1, "Line numbers", prefs_.flag("view.lineNumbers", false));
    connect(LineNumbers1, &QAction::toggled, this, [this](bool on) {
        for (core::LogTab* tab : Tabs1->all())
            tab->gutter->setShown(on);
        prefs_.setFlag("view.lineNumbers", on);
        writePrefs();
    });
    Timeline1 = core::addViewOption(View1, "Timeline", prefs_.flag("view.timeline", false));
    TimelineChart1 = new timeline::TimelineChart(Tabs1);
    Tabs1->setAboveLists(TimelineChart1);
    TimelineChart1->setVisible(Timeline1->isChecked());
    connect(Timeline1, &QAction::toggled, this, [this](bool on) {
        TimelineChart1->setVisible(on);
        prefs_.setFlag("view.timeline", on);
        writePrefs();
    });
    // The highlight rules colour the lines as they are painted.
    QString rulesMessage;
    Highlighter1.setRules(highlight::loadHighlightRules(prefs_, rulesMessage));
    if (prefsMessage_.isEmpty())
        prefsMessage_ = rulesMessage;
    Highlights1 = View1->addAction("Highlights…");
    connect(Highlights1, &QAction::triggered, this, guard(&TFmSkarvel::Highlights1Click));
    TerminalColours1 = core::addTerminalColoursAction(
        View1,
        [this] { return allLists(); },
        prefs_.flag(kTerminalColoursKey, true));
    keepFlag(TerminalColours1, kTerminalColoursKey);
    WrapLines1 = core::addWrapLinesAction(
        View1,
        [this] { return allLists(); },
        prefs_.flag(kWrapLinesKey, false));
    keepFlag(WrapLines1, kWrapLinesKey);
    LogNames1 = core::addViewOption(View1, "Log &names", prefs_.flag(kLogNamesKey, false));
    keepFlag(LogNames1, kLogNamesKey);
    connect(LogNames1, &QAction::toggled, this, [this](bool on) {
        for (core::LogTab* tab : Tabs1->all())
            if (tab->merged)
                tab->merged->setNamesShown(on);
    });
    View1->addSeparator();
    NextTab1 = View1->addAction("Next tab");
    NextTab1->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)});
    PreviousTab1 = View1->addAction("Previous tab");
    PreviousTab1->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)});
    for (QAction* action : {NextTab1, PreviousTab1})
        action->setShortcutContext(Qt::WindowShortcut);
    connect(NextTab1, &QAction::triggered, this, [this] { Tabs1->step(1); });
    connect(PreviousTab1, &QAction::triggered, this, [this] { Tabs1->step(-1); });

    addTab(0);
    showCurrentTab();

    client->setMinimumSize(kMinClientWidth, kMinClientHeight);
    resize(kClientWidth, kClientHeight + MainMenu1->sizeHint().height());
    FormCreate();
}

void TFmSkarvel::FormCreate()
{
    CheckingSpeed = 300;
    UpdatingSpeed = 300;
    follow::FollowedLog& log = currentLog();
    log.TargetLog.clear();
    log.CurrentSum = 0;
    log.listed.ReadPos = 0;
    log.Status = follow::WatchStatus::Idle;
}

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
    tab.gutter = new textlist::LineGutter(view);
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

settings::Settings TFmSkarvel::currentSettings() const
{
    settings::Settings s;
    s.TargetLog = storedLog().TargetLog.empty() ? closedTarget_ : storedLog().TargetLog;
    s.CheckingSpeed = CheckingSpeed;
    s.UpdatingSpeed = UpdatingSpeed;
    s.encoding = RBANSI->isChecked() ? platform::Encoding::Ansi : platform::Encoding::Utf8;
    return s;
}

void TFmSkarvel::saveSettings()
{
    settings::SaveConfig(configPath_, currentSettings(), [](const QString& text, const QString& caption) {
        desktop::showMessageBox(nullptr, text, caption);
    });
}

void TFmSkarvel::setVisible(bool visible)
{
    QMainWindow::setVisible(visible);
    if (!visible || shown_)
        return;
    shown_ = true;
    MFileList->setFocus();
    desktop::guarded(this, [this] { FormShow(); });
    if (!prefsMessage_.isEmpty())
        desktop::showMessageBox(this, prefsMessage_, "Skarvel");
    // The command line's files: the first in the current tab, the others each in a new one.
    for (std::size_t i = 0; i < startFiles_.size() && isVisible(); ++i)
        desktop::guarded(this, [&] { i == 0 ? openLog(startFiles_[i]) : openInNewTab(startFiles_[i]); });
}

void TFmSkarvel::FormShow()
{
    currentLog().listing.Clear();

    settings::Settings s = currentSettings();
    settings::LoadConfig(configPath_, s);
    currentLog().TargetLog = s.TargetLog;
    CheckingSpeed = s.CheckingSpeed;
    UpdatingSpeed = s.UpdatingSpeed;
    (s.encoding == platform::Encoding::Utf8 ? RBUTF8 : RBANSI)->setChecked(true);

    TBSpeed1->setValue(CheckingSpeed);
    TBSpeed2->setValue(UpdatingSpeed);
    CheckingTimer->setInterval(TBSpeed1->value());
    SystemTimer->setInterval(TBSpeed2->value());
    refreshCaption();
    refreshTabTitle(Tabs1->current());
    desktop::centreOnScreen(this);
    PrintFileStrings(currentLog().TargetLog);
    refreshCaption(); // the listing read the file's byte order mark: the caption names its encoding
    if (startFiles_.empty())
        restoreTabs();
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

void TFmSkarvel::Exit1Click()
{
    close();
}

void TFmSkarvel::About1Click()
{
    if (!FmAbout)
        return;
    FmAbout->show();
    FmAbout->raise();
    FmAbout->activateWindow();
}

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
        // A step of another tab may have let events run that closed this one.
        if (!Tabs1->isOpen(&tab))
            return;
        follow::FollowedLog& log = tab.log;
        // While a long listing lets events run, the step waits: the status stays "updating".
        if (log.Status != follow::WatchStatus::Updating || tab.log.listing.isListing() || tab.merged)
            return;
        // Set before the step: a check tick that runs while a long step lets events run, and
        // sees more, sets "updating" again and so gets its own step. A failed step leaves
        // "updating" for the next tick to try again (unless Stop came meanwhile).
        log.Status = follow::WatchStatus::Started;
        try {
            if (&tab == &Tabs1->current())
                PrintFileStrings(log.TargetLog);
            else
                printTabStrings(tab);
        } catch (...) {
            if (Tabs1->isOpen(&tab) && log.Status == follow::WatchStatus::Started)
                log.Status = follow::WatchStatus::Updating;
            throw;
        }
    });
}

void TFmSkarvel::TBSpeed1Change()
{
    const int position = TBSpeed1->value();
    Label1->setText(speedCaption("Chk:", position));
    Label1->adjustSize();
    CheckingSpeed = position;
    CheckingTimer->setInterval(position);
}

void TFmSkarvel::TBSpeed2Change()
{
    const int position = TBSpeed2->value();
    Label2->setText(speedCaption("Upd:", position));
    Label2->adjustSize();
    UpdatingSpeed = position;
    SystemTimer->setInterval(position);
}

void TFmSkarvel::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

void TFmSkarvel::FormClose()
{
    for (core::LogTab* tab : Tabs1->all()) {
        tab->log.listing.cancelListing();
        tab->log.releaseCheckedFile();
    }
    CheckingTimer->stop();
    SystemTimer->stop();
    // A failure to save is reported, and the window closes all the same.
    desktop::guarded(this, [this] { saveSettings(); });
    storeTabs();
    if (FmAbout)
        FmAbout->close();
}

QList<textlist::LogView*> TFmSkarvel::allLists() const
{
    QList<textlist::LogView*> lists;
    for (const core::LogTab* tab : Tabs1->all())
        lists << tab->view;
    return lists;
}

void TFmSkarvel::keepFlag(QAction* action, const char* key)
{
    connect(action, &QAction::toggled, this, [this, key](bool on) {
        prefs_.setFlag(key, on);
        writePrefs();
    });
}

void TFmSkarvel::saveFindOptions(bool matchCase, bool regex)
{
    prefs_.setFlag("find.matchCase", matchCase);
    prefs_.setFlag("find.regex", regex);
    writePrefs();
}

void TFmSkarvel::Highlights1Click()
{
    highlight::HighlightsDialog dialog(Highlighter1.rules(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    Highlighter1.setRules(dialog.rules());
    for (core::LogTab* tab : Tabs1->all()) {
        tab->view->viewport()->update();
        if (tab->timeline)
            tab->timeline->recount();
        if (tab->overview)
            tab->overview->setRules(dialog.rules());
    }
    highlight::storeHighlightRules(prefs_, dialog.rules());
    writePrefs();
}

void TFmSkarvel::writePrefs()
{
    try {
        prefs_.save();
    } catch (const std::exception& e) {
        if (!prefsWriteReported_)
            desktop::showMessageBox(this, QString::fromLocal8Bit(e.what()), "Skarvel");
        prefsWriteReported_ = true;
    }
}

// The desktop conventions: mnemonics and keys, File > Recent, F5 for Watch / Stop, View > Keep
// the end in view, and files dropped on the window.
void TFmSkarvel::setUpDesktop()
{
    re1->setTitle("&File");
    Edit1->setTitle("&Edit");
    About1->setText("&About");
    Open1->setText("&Open");
    Open1->setShortcut(QKeySequence::Open);
    Exit1->setText("E&xit");
    Exit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    Recent1 = core::addRecentMenu(
        re1, CloseTab1, recent_, [this](const std::string& path) { desktop::guarded(this, [&] { openLog(path); }); },
        [this] { writePrefs(); });

    // The button keeps its place; the key works wherever the focus is in the window.
    WatchKey1 = new QAction("Watch / Stop", this);
    WatchKey1->setShortcut(QKeySequence(Qt::Key_F5));
    addAction(WatchKey1);
    BtnStart->setToolTip("Watch / Stop (F5)");
    connect(WatchKey1, &QAction::triggered, BtnStart, &QPushButton::click);

    View1 = core::addViewMenu(MainMenu1, About1);
    KeepEnd1 = core::addViewOption(View1, "&Keep the end in view", prefs_.flag(kKeepEndKey, true));
    connect(KeepEnd1, &QAction::toggled, this, [this](bool on) {
        for (core::LogTab* tab : Tabs1->all())
            tab->view->endFollow().setKeepEnd(on);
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
        if (Tabs1->isOpen(&tab) && tab.unseenLines) {
            tab.unseenLines = false; // what it held before is no news
            refreshTabTitle(tab);
        }
        if (!Tabs1->isOpen(current))
            return; // closed meanwhile
        if (!isVisible())
            return;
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

void TFmSkarvel::openInput(std::unique_ptr<platform::InputSpool> spool)
{
    core::LogTab& tab = Tabs1->current();
    tab.log.input = std::move(spool);
    connect(tab.log.input.get(), &platform::InputSpool::finished, tab.view,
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
