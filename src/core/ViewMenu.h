#pragma once
#include <QList>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QString;

namespace textlist {
class LogView;
}

namespace core {

// The View menu, put into bar before the entry before (About), empty: each view option adds
// its own entries.
QMenu* addViewMenu(QMenuBar* bar, QAction* before);

// Adds a checkable entry to the View menu, checked as on says.
QAction* addViewOption(QMenu* view, const QString& text, bool on);

// A view option that every list follows: apply(list, on) is called for each list that lists()
// gives, now and whenever the option is toggled.
using ListsNow = std::function<QList<textlist::LogView*>()>;
QAction* addListOption(QMenu* view, const QString& text, ListsNow lists, bool on,
                       void (*apply)(textlist::LogView* list, bool on));

} // namespace core
