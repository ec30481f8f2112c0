/*
 * Gives addListOption a lambda that captures nothing, so it converts to the plain function pointer
 * wanted there; the check mark picks the escape mode.
 */
#include "TerminalColours.h"
#include "ViewMenu.h"

#include "textlist/LogView.h"

namespace core {

QAction* addTerminalColoursAction(QMenu* view, std::function<QList<textlist::LogView*>()> lists, bool on)
{
    return addListOption(view, QStringLiteral("&Terminal colours"), std::move(lists), on, [](textlist::LogView* list, bool colours) {
        list->setEscapes(colours ? terminal::Escapes::Hidden : terminal::Escapes::Shown);
    });
}

} // namespace core
