#include "RecentMenu.h"

#include "platform/FileCheck.h"
#include "settings/RecentFiles.h"

#include <QAction>
#include <QFile>
#include <QFontMetrics>
#include <QMenu>

namespace core {

void fillRecentMenu(QMenu* menu, const std::vector<std::string>& paths, std::function<void(const std::string&)> open,
                    std::function<void()> clear)
{
    menu->clear();
    menu->setToolTipsVisible(true);
    // A long path is cut in its middle, which keeps where it starts and the file's name; the
    // tooltip holds it whole.
    const QFontMetrics metrics(menu->font());
    const int room = kRecentCharacters * metrics.averageCharWidth();
    int number = 0;
    for (const std::string& path : paths) {
        ++number;
        const QString name = QFile::decodeName(QByteArray::fromStdString(path));
        // "&10" would take the 1 twice: only the first nine get a mnemonic. A '&' in the path is
        // shown, not taken for one.
        QString text = metrics.elidedText(name, Qt::ElideMiddle, room).replace('&', "&&");
        text = number < 10 ? QString("&%1 %2").arg(number).arg(text) : QString("%1 %2").arg(number).arg(text);
        QAction* entry = menu->addAction(text);
        const QString why = platform::whyNotARegularFile(path);
        entry->setEnabled(why.isEmpty());
        entry->setToolTip(why.isEmpty() ? name : name + QLatin1Char('\n') + why);
        QObject::connect(entry, &QAction::triggered, menu, [open, path] { open(path); });
    }
    if (paths.empty())
        menu->addAction(QMenu::tr("No recent files"))->setEnabled(false);
    menu->addSeparator();
    QAction* clearList = menu->addAction(QMenu::tr("&Clear list"));
    clearList->setEnabled(!paths.empty());
    QObject::connect(clearList, &QAction::triggered, menu, [clear] { clear(); });
}

QMenu* addRecentMenu(QMenu* file, QAction* before, settings::RecentFiles& recent,
                     std::function<void(const std::string&)> open, std::function<void()> cleared)
{
    auto* menu = new QMenu("&Recent", file);
    file->insertMenu(before, menu);
    file->insertSeparator(before);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, &recent, open, cleared] {
        fillRecentMenu(menu, recent.entries(), open, [&recent, cleared] {
            recent.clear();
            cleared();
        });
    });
    return menu;
}

} // namespace core
