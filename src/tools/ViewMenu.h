#pragma once

class QAction;
class QMenu;
class QMenuBar;

namespace tools {

// The View menu, put into bar before the entry before (About), empty: each view option adds
// its own entries.
QMenu* addViewMenu(QMenuBar* bar, QAction* before);

} // namespace tools
