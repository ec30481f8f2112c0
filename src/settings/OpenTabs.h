#pragma once
#include "Preferences.h"

#include <string>
#include <vector>

namespace settings {

// The logs open in the window's tabs, in order, and which one was shown, kept in the
// preferences as "tabs.1", "tabs.2", … and "tabs.current" (counted from 1), so that the next
// start opens them again. Paths are kept as RecentFiles keeps them.
struct OpenTabs {
    std::vector<std::string> paths;
    // Index into paths; paths.size() when the current tab was none of them (it had no log).
    int current = 0;

    static OpenTabs read(const Preferences& prefs);
    // Replaces what is kept; an empty list keeps none.
    void store(Preferences& prefs) const;
};

} // namespace settings
