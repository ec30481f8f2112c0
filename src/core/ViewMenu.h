#pragma once

class QAction;
class QMenu;
class QMenuBar;

namespace core {

// The View menu, put in the menu bar in front of `before` (About) and returned empty; its
// entries are added by whoever owns what they show.
QMenu* addViewMenu(QMenuBar* bar, QAction* before);

} // namespace core
