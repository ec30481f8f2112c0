/*
 * Hands list wrapping to addListOption, which applies it at once and again whenever the entry is
 * toggled.
 */
#include "WrapLines.h"
#include "ViewMenu.h"

#include "textlist/LogView.h"

namespace core {

QAction* addWrapLinesAction(QMenu* view, std::function<QList<textlist::LogView*>()> lists, bool on)
{
    return addListOption(view, QStringLiteral("&Wrap long lines"), std::move(lists), on,
                         [](textlist::LogView* list, bool wrap) { list->setWrapLines(wrap); });
}

} // namespace core
