#pragma once
#include <QList>
#include <functional>

class QAction;
class QMenu;

namespace textlist {
class LogView;
}

namespace core {

// View > Terminal colours: checked, the lists hide the escape sequences of terminal colours
// and draw the colours they name; unchecked, the escapes show as symbols. A toggle applies to
// every list that lists() gives then; the action starts as on says, applied to them.
QAction* addTerminalColoursAction(QMenu* view, std::function<QList<textlist::LogView*>()> lists, bool on);

} // namespace core
