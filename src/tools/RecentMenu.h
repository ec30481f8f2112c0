#pragma once
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace core {

// Fills File > Recent: one entry a path, most recent first, numbered for the keyboard; a path
// longer than kRecentCharacters (of average width) is cut in its middle, and the tooltip shows it
// whole; a path that no longer names a regular file shows disabled, the tooltip saying why.
// Then "Clear list". open and clear run when the user chooses.
constexpr int kRecentCharacters = 64;

void fillRecentMenu(QMenu* menu, const std::vector<std::string>& paths, std::function<void(const QString&)> open,
                    std::function<void()> clear);

} // namespace core
