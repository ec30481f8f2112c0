/*
 * Builds the View menu and its checkable entries; the bar owns the menu as its parent, since
 * insertMenu takes no ownership.
 */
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

QAction* addViewOption(QMenu* view, const QString& text, bool on)
{
    QAction* option = view->addAction(text);
    option->setCheckable(true);
    option->setChecked(on);
    return option;
}

} // namespace tools
