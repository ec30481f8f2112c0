#pragma once
#include <QList>
#include <functional>

class QAction;
class QMenu;

namespace textlist {
class LogView;
}

namespace core {

// View > Wrap long lines: checked, the lists wrap their lines at their width. A toggle applies
// to every list that lists() gives then; the action starts as on says, applied to them.
QAction* addWrapLinesAction(QMenu* view, std::function<QList<textlist::LogView*>()> lists, bool on);

} // namespace core
