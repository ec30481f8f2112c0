/*
 * Builds the View menu and its checkable entries. A list option asks lists() anew at each toggle,
 * so lists opened since then follow it too.
 */
#include "ViewMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace core {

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

QAction* addListOption(QMenu* view, const QString& text, ListsNow lists, bool on,
                       void (*apply)(textlist::LogView* list, bool on))
{
    QAction* option = addViewOption(view, text, on);
    for (textlist::LogView* list : lists())
        apply(list, on);
    // Connected after the entry got its first state, so the loop above alone applies that state;
    // lists is moved away only once that loop is done.
    QObject::connect(option, &QAction::toggled, option, [lists = std::move(lists), apply](bool checked) {
        for (textlist::LogView* list : lists())
            apply(list, checked);
    });
    return option;
}

} // namespace core
