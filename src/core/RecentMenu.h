#pragma once
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;

namespace settings {
class RecentFiles;
}

namespace core {

// Fills File > Recent: one entry a path, most recent first, numbered for the keyboard; a path
// longer than kRecentCharacters (of average width) is cut in its middle, and the tooltip shows it
// whole; a path that no longer names a regular file shows disabled, the tooltip saying why.
// Then "Clear list". open (given the path's bytes as they were listed) and clear run when the
// user chooses.
constexpr int kRecentCharacters = 64;

void fillRecentMenu(QMenu* menu, const std::vector<std::string>& paths, std::function<void(const std::string&)> open,
                    std::function<void()> clear);

// File > Recent, put into file before the entry before and filled each time it opens from
// recent; open runs for the chosen path, cleared after "Clear list" emptied recent.
QMenu* addRecentMenu(QMenu* file, QAction* before, settings::RecentFiles& recent,
                     std::function<void(const std::string&)> open, std::function<void()> cleared);

} // namespace core
