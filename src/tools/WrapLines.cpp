/*
 * Puts line wrapping under one checkable menu entry, applied to the views from lists when it is
 * added and again whenever it is toggled.
 */
#include "WrapLines.h"

#include "textlist/LogView.h"

#include <QAction>
#include <QMenu>

namespace tools {

QAction* addWrapLinesAction(QMenu* view, std::function<QList<textlist::LogView*>()> lists, bool on)
{
    QAction* action = view->addAction(QStringLiteral("&Wrap long lines"));
    action->setCheckable(true);
    action->setChecked(on);
    // Needed because setChecked above runs before the handler is connected.
    for (textlist::LogView* list : lists())
        list->setWrapLines(on);
    QObject::connect(action, &QAction::toggled, action, [lists = std::move(lists)](bool wrap) {
        for (textlist::LogView* list : lists())
            list->setWrapLines(wrap);
    });
    return action;
}

} // namespace tools
