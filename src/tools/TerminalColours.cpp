/*
 * Adds a checkable menu entry and gives its state to every view that lists returns, first at once
 * and then at each toggle.
 */
#include "TerminalColours.h"

#include "textlist/LogView.h"

#include <QAction>
#include <QMenu>

namespace tools {

namespace {

terminal::Escapes escapesFor(bool colours)
{
    return colours ? terminal::Escapes::Hidden : terminal::Escapes::Shown;
}

} // namespace

QAction* addTerminalColoursAction(QMenu* view, std::function<QList<textlist::LogView*>()> lists, bool on)
{
    QAction* action = view->addAction(QStringLiteral("&Terminal colours"));
    action->setCheckable(true);
    action->setChecked(on);
    for (textlist::LogView* list : lists())
        list->setEscapes(escapesFor(on));
    // Comes after the loop above, since lists is moved from here; each toggle calls it again for
    // the views of that moment.
    QObject::connect(action, &QAction::toggled, action, [lists = std::move(lists)](bool colours) {
        for (textlist::LogView* list : lists())
            list->setEscapes(escapesFor(colours));
    });
    return action;
}

} // namespace tools
