/*
 * Builds the Edit menu from actions wired straight to the log view and the find object. Each
 * shortcut sits on its action, so the menu and the list's context menu share one object and one
 * key.
 */
#include "EditMenu.h"

#include "LogFind.h"
#include "textlist/LogView.h"

#include <QMenu>
#include <QMenuBar>

namespace tools {

using textlist::LogView;

QMenu* addEditMenu(QMenuBar* bar, QAction* before, LogView* view, LogFind* find)
{
    // The menu bar owns the menu, and the menu its actions.
    auto* menu = new QMenu(QStringLiteral("Edit"), bar);
    QAction* copy = menu->addAction(LogView::tr("Copy"), view, &LogView::copy);
    copy->setShortcut(QKeySequence::Copy);
    QAction* all = menu->addAction(LogView::tr("Select all"), view, &LogView::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    menu->addSeparator();
    QAction* open = menu->addAction(LogView::tr("Find…"), find, &LogFind::open);
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    QAction* next = menu->addAction(LogView::tr("Find next"), find, &LogFind::findNext);
    next->setShortcut(QKeySequence(Qt::Key_F3));
    QAction* previous = menu->addAction(LogView::tr("Find previous"), find, &LogFind::findPrevious);
    previous->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    // With a null before, Qt appends the menu at the end.
    bar->insertMenu(before, menu);
    view->setMenuExtras({open, next, previous});
    return menu;
}

} // namespace tools
