#pragma once

class QMenu;

namespace textlist {

class LogView;

// The list's context menu: Copy (when something is selected) and Select All, then the view's
// extra actions (find).
QMenu* createLogViewMenu(LogView* view);

} // namespace textlist
