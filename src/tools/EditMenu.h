#pragma once
#include <QList>

class QAction;
class QMenu;
class QMenuBar;

namespace textlist {
class LogView;
}

namespace tools {

class LogFind;

// The Edit menu, put in the menu bar in front of `before`: Copy and Select all act on the list
// (in the find field they act on the field, which takes those keys first), then Find… (Ctrl+F),
// Find next (F3) and Find previous (Shift+F3), whose keys work wherever the focus is in the
// window. The find entries are also added to the list's context menu.
QMenu* addEditMenu(QMenuBar* bar, QAction* before, textlist::LogView* view, LogFind* find);

} // namespace tools
