#include "ViewMenu.h"

#include <QMenu>
#include <QMenuBar>

namespace tools {

QMenu* addViewMenu(QMenuBar* bar, QAction* before)
{
    auto* menu = new QMenu(QStringLiteral("&View"), bar);
    bar->insertMenu(before, menu);
    return menu;
}

} // namespace tools
