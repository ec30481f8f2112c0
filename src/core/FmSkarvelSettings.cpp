// The window's settings: Skarvel.conf read at the first show and written on Open and at close,
// and the preferences file kept as the options change.
#include "FmSkarvel.h"

#include "about/FmAbout.h"
#include "desktop/Centre.h"
#include "desktop/ErrorGuard.h"
#include "desktop/MessageBox.h"
#include "settings/ConfigFile.h"
#include "textlist/LogView.h"

#include <QCloseEvent>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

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
