#pragma once

class QMenu;

namespace textlist {

class LogView;

// The list's context menu: Copy (when something is selected) and Select All.
QMenu* createLogViewMenu(LogView* view);

} // namespace textlist
