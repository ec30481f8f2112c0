#pragma once
#include "Preferences.h"

#include <string>
#include <vector>

namespace settings {

// The logs opened last, most recent first, at most kMax, kept in the preferences as
// "recent.1" .. "recent.10", one path a key. The preferences file is UTF-8, so a path that is
// not is kept as a file URL ("file:///logs/lat%E9.log"), its other bytes percent-encoded, and
// read back as the same bytes; a UTF-8 path is kept as it is. A path with a line break, which
// nothing can open, is left out.
class RecentFiles {
public:
    static constexpr int kMax = 10;

    explicit RecentFiles(Preferences& prefs) : prefs_(prefs) {}

    // The paths' bytes.
    std::vector<std::string> entries() const;
    // Puts path first in the list as the file holds it now (another window may have added to
    // it); an earlier entry for it moves up instead of repeating, the oldest beyond kMax drops off.
    void add(const std::string& path);
    void clear();

private:
    void store(const std::vector<std::string>& paths);

    Preferences& prefs_;
};

} // namespace settings
