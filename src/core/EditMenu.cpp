/*
 * Builds the Edit menu and picks its find entries back out by a mark set on them. Entries ask for
 * the list or find only when triggered, so the menu can be made before any tab exists.
 */
#include "EditMenu.h"

#include "textlist/LogView.h"
#include "tools/LogFind.h"

#include <QMenu>
#include <QVariant>
#include <QMenuBar>

namespace core {

using textlist::LogView;

namespace {
constexpr char kFindEntry[] = "findEntry";
}

QMenu* addEditMenu(QMenuBar* bar, QAction* before, CurrentView view, CurrentFind find)
{
    auto* menu = new QMenu(QStringLiteral("Edit"), bar);
    // The lambda holds its own copy of the callback, which must give a non-null list by the time
    // the entry is triggered.
    QAction* copy = menu->addAction(LogView::tr("Copy"), menu, [view] { view()->copy(); });
    copy->setShortcut(QKeySequence::Copy);
    QAction* all = menu->addAction(LogView::tr("Select all"), menu, [view] { view()->selectAll(); });
    all->setShortcut(QKeySequence::SelectAll);
    menu->addSeparator();
    QAction* open = menu->addAction(LogView::tr("Find…"), menu, [find] { find()->open(); });
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    QAction* next = menu->addAction(LogView::tr("Find next"), menu, [find] { find()->findNext(); });
    next->setShortcut(QKeySequence(Qt::Key_F3));
    QAction* previous = menu->addAction(LogView::tr("Find previous"), menu, [find] { find()->findPrevious(); });
    previous->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    // Marked rather than found by position, so entries added to the menu later don't disturb
    // findActions().
    for (QAction* action : {open, next, previous})
        action->setProperty(kFindEntry, true);
    bar->insertMenu(before, menu);
    return menu;
}

QList<QAction*> findActions(QMenu* edit)
{
    QList<QAction*> found;
    // An unmarked action or separator gives an invalid QVariant, which reads as false; menu order
    // is kept.
    for (QAction* action : edit->actions())
        if (action->property(kFindEntry).toBool())
            found << action;
    return found;
}

} // namespace core
