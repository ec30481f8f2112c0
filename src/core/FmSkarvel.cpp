// The main window's making: its controls laid out and anchored, its menus and keys, the speed
// sliders with their labels, and the handlers of the menu entries that act on the window alone.
#include "FmSkarvel.h"

#include "about/FmAbout.h"
#include "overview/OverviewStrip.h"
#include "desktop/Anchors.h"
#include "desktop/ErrorGuard.h"
#include "desktop/FitText.h"
#include "textlist/FollowMark.h"
#include "textlist/LineGutter.h"
#include "textlist/LogView.h"
#include "timeline/Timeline.h"
#include "timeline/TimelineChart.h"
#include "core/EditMenu.h"
#include "tools/GoToLine.h"
#include "tools/GoToTime.h"
#include "highlight/HighlightPrefs.h"
#include "highlight/HighlightsDialog.h"
#include "tools/LogFilter.h"
#include "core/RecentMenu.h"
#include "core/TerminalColours.h"
#include "tools/SaveShownLines.h"
#include "core/ViewMenu.h"
#include "core/WrapLines.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

using desktop::Anchors;

namespace {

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
    const auto currentListing = [this] { return &currentLog().listing; };
    GoToLine1 = tools::addGoToLineAction(Edit1, [this] { return MFileList; }, currentListing);
    GoToTime1 = tools::addGoToTimeAction(Edit1, [this] { return MFileList; }, currentListing);
    // After Recent, before the separator above Close tab.
    QAction* afterRecent = re1->actions().at(re1->actions().indexOf(CloseTab1) - 1);
    SaveShown1 = new tools::SaveShownLines(this, re1, afterRecent, [this] { return MFileList; }, currentListing,
                                        [this] { return targetFile(); });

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

QList<textlist::LogView*> TFmSkarvel::allLists() const
{
    QList<textlist::LogView*> lists;
    for (const core::LogTab* tab : Tabs1->all())
        lists << tab->view;
    return lists;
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
