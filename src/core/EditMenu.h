#pragma once
#include <QList>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;

namespace textlist {
class LogView;
}

namespace tools {
class LogFind;
}

namespace core {

// The list and the find of the log shown now (the window may hold several).
using CurrentView = std::function<textlist::LogView*()>;
using CurrentFind = std::function<tools::LogFind*()>;

// The Edit menu, put in the menu bar in front of `before`: Copy and Select all act on the
// current list (in the find field they act on the field, which takes those keys first), then
// Find… (Ctrl+F), Find next (F3) and Find previous (Shift+F3), whose keys work wherever the
// focus is in the window. findActions() gives the find entries, for each list's context menu.
QMenu* addEditMenu(QMenuBar* bar, QAction* before, CurrentView view, CurrentFind find);
QList<QAction*> findActions(QMenu* edit);

} // namespace core
