#pragma once

class QAction;
class QMenu;
class QMenuBar;
class QString;

namespace tools {

// The View menu, put into bar before the entry before (About), empty: each view option adds
// its own entries.
QMenu* addViewMenu(QMenuBar* bar, QAction* before);

// Adds a checkable entry to the View menu, checked as on says.
QAction* addViewOption(QMenu* view, const QString& text, bool on);

} // namespace tools
