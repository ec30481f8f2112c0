/*
 * Builds a new menu owned by the view, its Copy and Select All enabled by what is selected and
 * listed at that moment.
 */
#include "LogViewMenu.h"

#include "LogView.h"

#include <QKeySequence>
#include <QMenu>

namespace textlist {

QMenu* createLogViewMenu(LogView* view)
{
    auto* menu = new QMenu(view);
    QAction* copy = menu->addAction(LogView::tr("&Copy"), view, &LogView::copy);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(!view->selection().isEmpty());
    menu->addSeparator();
    QAction* all = menu->addAction(LogView::tr("Select &All"), view, &LogView::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(view->lineCount() > 0);
    // Checked so that no separator is left dangling at the end.
    if (!view->menuExtras().isEmpty()) {
        menu->addSeparator();
        menu->addActions(view->menuExtras());
    }
    return menu;
}

} // namespace textlist
