#include "FmSkarvel.h"

#include "about/FmAbout.h"
#include "platform/Anchors.h"
#include "platform/Centre.h"
#include "platform/ErrorGuard.h"
#include "platform/FileCheck.h"
#include "platform/FitText.h"
#include "platform/MessageBox.h"
#include "settings/ConfigFile.h"
#include "settings/ConfigLocation.h"
#include "textlist/FollowMark.h"
#include "textlist/LineGutter.h"
#include "textlist/ListPalette.h"
#include "textlist/LogView.h"
#include "tools/EditMenu.h"
#include "tools/GoToLine.h"
#include "tools/HighlightPrefs.h"
#include "tools/HighlightsDialog.h"
#include "tools/LogFilter.h"
#include "tools/LogFind.h"
#include "tools/RecentMenu.h"
#include "tools/ViewMenu.h"

#include <QAction>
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

using platform::Anchors;

namespace {

constexpr char kCaptionPrefix[] = "Skarvel by ZUK";
constexpr char kKeepEndKey[] = "view.keepEndInView";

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

    MFileList = new textlist::LogView(client);
    MFileList->setGeometry(2, 2, 598, 429);
    QFont listFont("Arial");
    listFont.setPixelSize(11);
    MFileList->setFont(listFont);
    textlist::keepOnButtonFace(MFileList);

    MainMenu1 = menuBar();
    re1 = MainMenu1->addMenu("File");
    Open1 = re1->addAction("Open");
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
    const QFont labelFont = platform::fitTextToRoom(Label1, speedCaptions(), kClientWidth - Label1->x());
    Label2->setFont(labelFont);
    const QFont radioFont = platform::fitTextToRoom(RBUTF8, {RBUTF8->text()}, RBUTF8->width());
    RBANSI->setFont(radioFont);
    // The first label stands just above its slider and keeps to the room there: its texts reach
    // below the baseline no further than that.
    for (QLabel* label : {Label1, Label2})
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setMaximumHeight(TBSpeed1->y() - Label1->y());
    Label1->adjustSize();
    Label2->adjustSize();

    auto* anchors = new Anchors(client, {kClientWidth, kClientHeight});
    anchors->keep(MFileList, Anchors::Left | Anchors::Top | Anchors::Right | Anchors::Bottom);
    for (QWidget* w : {static_cast<QWidget*>(BtnStart), static_cast<QWidget*>(RBANSI), static_cast<QWidget*>(RBUTF8),
                       static_cast<QWidget*>(Label1), static_cast<QWidget*>(TBSpeed1), static_cast<QWidget*>(Label2),
                       static_cast<QWidget*>(TBSpeed2)})
        anchors->keep(w, Anchors::Top | Anchors::Right);
    anchors->keep(BtnClear, Anchors::Right | Anchors::Bottom);

    setTabOrder(MFileList, BtnStart);
    setTabOrder(BtnStart, TBSpeed1);
    setTabOrder(TBSpeed1, TBSpeed2);
    setTabOrder(TBSpeed2, BtnClear);
    setTabOrder(BtnClear, RBANSI);
    setTabOrder(RBANSI, RBUTF8);

    const auto guard = [this](void (TFmSkarvel::*handler)()) {
        return [this, handler] { platform::guarded(this, [&] { (this->*handler)(); }); };
    };
    const auto guardTick = [this](void (TFmSkarvel::*handler)(), platform::TickReports& reports) {
        return [this, handler, &reports] { platform::guardedTick(this, reports, [&] { (this->*handler)(); }); };
    };
    connect(Open1, &QAction::triggered, this, guard(&TFmSkarvel::Open1Click));
    connect(Exit1, &QAction::triggered, this, guard(&TFmSkarvel::Exit1Click));
    connect(About1, &QAction::triggered, this, guard(&TFmSkarvel::About1Click));
    connect(BtnClear, &QPushButton::clicked, this, guard(&TFmSkarvel::BtnClearClick));
    connect(BtnStart, &QPushButton::clicked, this, guard(&TFmSkarvel::BtnStartClick));
    connect(TBSpeed1, &QSlider::valueChanged, this, guard(&TFmSkarvel::TBSpeed1Change));
    connect(TBSpeed2, &QSlider::valueChanged, this, guard(&TFmSkarvel::TBSpeed2Change));
    // Bytes found rewritten while watching: the next update tick lists the file again.
    connect(MFileList, &textlist::LogView::listedBytesGone, this, [this] {
        if (log_.Status == "started")
            log_.Status = "updating";
    });
    connect(CheckingTimer, &QTimer::timeout, this, guardTick(&TFmSkarvel::CheckingTimerTimer, checkReports_));
    connect(SystemTimer, &QTimer::timeout, this, guardTick(&TFmSkarvel::SystemTimerTimer, updateReports_));

    // Find: the Edit menu between File and About, the find bar, its remembered options.
    Find1 = new tools::LogFind(MFileList);
    Edit1 = tools::addEditMenu(MainMenu1, About1, MFileList, Find1);
    prefsMessage_ = prefs_.load();
    Find1->setOptions(prefs_.flag("find.matchCase", false), prefs_.flag("find.regex", false));
    connect(Find1, &tools::LogFind::optionsChanged, this, &TFmSkarvel::saveFindOptions);
    Find1->setHistory(&findHistory_);
    setUpDesktop();
    Filter1 = new tools::LogFilter(MFileList, Find1);
    tools::addShowActions(Edit1, Filter1);
    GoToLine1 = tools::addGoToLineAction(Edit1, MFileList);

    // View (made with the desktop entries above): the line-number gutter, on as it was left.
    Gutter1 = new textlist::LineGutter(MFileList);
    LineNumbers1 = View1->addAction("Line numbers");
    LineNumbers1->setCheckable(true);
    LineNumbers1->setChecked(prefs_.flag("view.lineNumbers", false));
    Gutter1->setShown(LineNumbers1->isChecked());
    connect(LineNumbers1, &QAction::toggled, this, [this](bool on) {
        Gutter1->setShown(on);
        prefs_.setFlag("view.lineNumbers", on);
        writePrefs();
    });
    // The highlight rules colour the lines as they are painted.
    QString rulesMessage;
    Highlighter1.setRules(tools::loadHighlightRules(prefs_, rulesMessage));
    if (prefsMessage_.isEmpty())
        prefsMessage_ = rulesMessage;
    MFileList->setLineColours(&Highlighter1);
    Highlights1 = View1->addAction("Highlights…");
    connect(Highlights1, &QAction::triggered, this, guard(&TFmSkarvel::Highlights1Click));

    client->setMinimumSize(kMinClientWidth, kMinClientHeight);
    resize(kClientWidth, kClientHeight + MainMenu1->sizeHint().height());
    FormCreate();
}

void TFmSkarvel::FormCreate()
{
    CheckingSpeed = 300;
    UpdatingSpeed = 300;
    log_.TargetLog.clear();
    log_.CurrentSum = 0;
    log_.listed.ReadPos = 0;
    log_.Status = "idle";
}

QString TFmSkarvel::fileNamePart(const std::string& path)
{
    const auto slash = path.rfind('/');
    return QFile::decodeName(QByteArray::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1)));
}

void TFmSkarvel::refreshCaption()
{
    // Every update tick asks; the text is made again only when what it shows has changed.
    if (captionShows_ && captionShows_->first == log_.TargetLog && captionShows_->second == log_.Status)
        return;
    captionShows_.emplace(log_.TargetLog, log_.Status);
    const QString caption = log_.TargetLog.empty()
                                ? QString("%1 : %2").arg(kCaptionPrefix, log_.Status)
                                : QString("%1 - %2 : %3").arg(kCaptionPrefix, fileNamePart(log_.TargetLog), log_.Status);
    // Set only when it changes: every update tick refreshes it, and each change is a request
    // to the display server.
    if (caption != windowTitle())
        setWindowTitle(caption);
}

std::string TFmSkarvel::targetFile() const
{
    return settings::resolveTarget(configPath_, log_.TargetLog);
}

void TFmSkarvel::PrintFileStrings(const std::string& path)
{
    follow::printFileStrings(settings::resolveTarget(configPath_, path), log_.listed, *MFileList, currentSettings().encoding);
}

settings::Settings TFmSkarvel::currentSettings() const
{
    settings::Settings s;
    s.TargetLog = log_.TargetLog;
    s.CheckingSpeed = CheckingSpeed;
    s.UpdatingSpeed = UpdatingSpeed;
    s.encoding = RBANSI->isChecked() ? platform::Encoding::Ansi : platform::Encoding::Utf8;
    return s;
}

void TFmSkarvel::saveSettings()
{
    settings::SaveConfig(configPath_, currentSettings());
}

void TFmSkarvel::setVisible(bool visible)
{
    QMainWindow::setVisible(visible);
    if (!visible || shown_)
        return;
    shown_ = true;
    MFileList->setFocus();
    platform::guarded(this, [this] { FormShow(); });
    if (!prefsMessage_.isEmpty())
        platform::showMessageBox(this, prefsMessage_, "Skarvel");
}

void TFmSkarvel::FormShow()
{
    MFileList->Clear();

    settings::Settings s = currentSettings();
    settings::LoadConfig(configPath_, s);
    log_.TargetLog = s.TargetLog;
    CheckingSpeed = s.CheckingSpeed;
    UpdatingSpeed = s.UpdatingSpeed;
    (s.encoding == platform::Encoding::Utf8 ? RBUTF8 : RBANSI)->setChecked(true);

    TBSpeed1->setValue(CheckingSpeed);
    TBSpeed2->setValue(UpdatingSpeed);
    CheckingTimer->setInterval(TBSpeed1->value());
    SystemTimer->setInterval(TBSpeed2->value());
    refreshCaption();
    platform::centreOnScreen(this);
    PrintFileStrings(log_.TargetLog);
}

void TFmSkarvel::Open1Click()
{
    const std::string previousChoice = ODTarget.fileName();
    if (!log_.TargetLog.empty())
        ODTarget.setDirectory(QFileInfo(QFile::decodeName(QByteArray::fromStdString(targetFile()))).absolutePath());
    ODTarget.execute();
    if (!openChosen(ODTarget.fileName()))
        ODTarget.setFileName(previousChoice); // a later cancelled Open does not come back to it
}

bool TFmSkarvel::openChosen(const std::string& path)
{
    const std::string previous = log_.TargetLog;
    log_.TargetLog = path;
    // Skarvel.conf holds one setting a line: a line break in the path would cut the file.
    const bool storable = log_.TargetLog.find_first_of("\r\n") == std::string::npos;
    if (!storable) {
        QString shown = QFile::decodeName(QByteArray::fromStdString(path));
        shown.replace('\r', QChar(0x240D)).replace('\n', QChar(0x240A));
        platform::showMessageBox(this,
                                 QString("Cannot open \"%1\": its path contains a line break (CR or LF), and "
                                         "Skarvel.conf cannot store such a path. Rename the file or its folder.")
                                     .arg(shown),
                                 "Error");
    }
    if (storable && platform::fileExists(targetFile())) {
        log_.listed.ReadPos = 0;
        MFileList->Clear();
        PrintFileStrings(log_.TargetLog);
        saveSettings();
        recent_.add(targetFile());
        writePrefs();
    } else {
        // Nothing usable was chosen: the list and what it has read stay as they are.
        log_.TargetLog = previous;
        log_.CurrentSum = 0;
    }
    setWindowTitle(QString("%1 - %2 : %3").arg(kCaptionPrefix, fileNamePart(log_.TargetLog), log_.Status));
    captionShows_.reset(); // this form is Open's own: the next refresh sets the usual one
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
    MFileList->Clear();
}

void TFmSkarvel::BtnStartClick()
{
    if (BtnStart->text() == "Watch") {
        if (!platform::fileExists(targetFile())) {
            platform::showMessageBox(this, "Log file not found", "Error");
            return;
        }
        // A list that found its bytes rewritten is listed again by the first update tick.
        log_.Status = MFileList->bytesGone() ? "updating" : "started";
        BtnStart->setText("Stop");
        CheckingTimer->start();
        SystemTimer->start();
    } else if (BtnStart->text() == "Stop") {
        log_.Status = "idle";
        BtnStart->setText("Watch");
        CheckingTimer->stop();
        SystemTimer->stop();
        log_.releaseCheckedFile();
    }
}

void TFmSkarvel::CheckingTimerTimer()
{
    log_.check(targetFile());
}

void TFmSkarvel::SystemTimerTimer()
{
    refreshCaption();
    // While a long listing lets events run, the step waits: the status stays "updating".
    if (log_.Status == "updating" && !MFileList->isListing()) {
        // Set before the step: a check tick that runs while a long step lets events run, and
        // sees more, sets "updating" again and so gets its own step. A failed step leaves
        // "updating" for the next tick to try again (unless Stop came meanwhile).
        log_.Status = "started";
        try {
            PrintFileStrings(log_.TargetLog);
        } catch (...) {
            if (log_.Status == "started")
                log_.Status = "updating";
            throw;
        }
    }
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
    MFileList->cancelListing();
    CheckingTimer->stop();
    SystemTimer->stop();
    log_.releaseCheckedFile();
    // A failure to save is reported, and the window closes all the same.
    platform::guarded(this, [this] { saveSettings(); });
    if (FmAbout)
        FmAbout->close();
}

void TFmSkarvel::saveFindOptions(bool matchCase, bool regex)
{
    prefs_.setFlag("find.matchCase", matchCase);
    prefs_.setFlag("find.regex", regex);
    writePrefs();
}

void TFmSkarvel::Highlights1Click()
{
    tools::HighlightsDialog dialog(Highlighter1.rules(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    Highlighter1.setRules(dialog.rules());
    MFileList->viewport()->update();
    tools::storeHighlightRules(prefs_, dialog.rules());
    writePrefs();
}

void TFmSkarvel::writePrefs()
{
    try {
        prefs_.save();
    } catch (const std::exception& e) {
        if (!prefsWriteReported_)
            platform::showMessageBox(this, QString::fromLocal8Bit(e.what()), "Skarvel");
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

    Recent1 = tools::addRecentMenu(
        re1, Exit1, recent_, [this](const std::string& path) { platform::guarded(this, [&] { openLog(path); }); },
        [this] { writePrefs(); });

    // The button keeps its place; the key works wherever the focus is in the window.
    WatchKey1 = new QAction("Watch / Stop", this);
    WatchKey1->setShortcut(QKeySequence(Qt::Key_F5));
    addAction(WatchKey1);
    BtnStart->setToolTip("Watch / Stop (F5)");
    connect(WatchKey1, &QAction::triggered, BtnStart, &QPushButton::click);

    View1 = tools::addViewMenu(MainMenu1, About1);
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
    if (!platform::firstRegularFile(event->mimeData()).empty())
        event->acceptProposedAction();
}

void TFmSkarvel::dropEvent(QDropEvent* event)
{
    const std::string file = platform::firstRegularFile(event->mimeData());
    if (file.empty())
        return;
    event->acceptProposedAction();
    platform::guarded(this, [&] { openLog(file); });
}
