#pragma once
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace core {

// Fills File > Recent: one entry a path, most recent first, numbered for the keyboard; a path
// that no longer names a regular file shows disabled. Then "Clear list". open (given the
// path's bytes as they were listed) and clear run when the user chooses.
void fillRecentMenu(QMenu* menu, const std::vector<std::string>& paths, std::function<void(const std::string&)> open,
                    std::function<void()> clear);

} // namespace core
