/*
 * Keeps the list of open tabs in the preferences as entries numbered from 1, plus the number of
 * the current one. Both directions skip paths that cannot be kept, so the current tab's position
 * is recounted among those that remain.
 */
#include "OpenTabs.h"

#include "StoredPath.h"
#include "platform/IntParse.h"

namespace settings {

namespace {

constexpr char kPrefix[] = "tabs.";
constexpr char kCurrentKey[] = "tabs.current";
// More tabs than anyone keeps open; a hand-edited file cannot make the start open thousands.
constexpr int kMaxTabs = 256;

std::string keyOf(std::size_t index)
{
    return kPrefix + std::to_string(index + 1);
}

} // namespace

OpenTabs OpenTabs::read(const Preferences& prefs)
{
    OpenTabs tabs;
    int currentAt = -1;
    const int wanted = static_cast<int>(platform::strToInt64Def(prefs.value(kCurrentKey), 1)) - 1;
    // Stops at the first gap: the entries are written from 1 up.
    for (std::size_t i = 0; i < kMaxTabs; ++i) {
        const std::string value = prefs.value(keyOf(i));
        if (value.empty())
            break;
        const std::string path = storedPathFrom(value);
        if (!keepablePath(path))
            continue;
        // With three entries, the second not keepable and tabs.current 3, wanted is 2 and
        // currentAt becomes 1.
        if (static_cast<int>(i) == wanted)
            currentAt = static_cast<int>(tabs.paths.size());
        tabs.paths.push_back(path);
    }
    tabs.current = currentAt >= 0 ? currentAt : static_cast<int>(tabs.paths.size());
    return tabs;
}

void OpenTabs::store(Preferences& prefs) const
{
    // Old entries go first, or a shorter list would leave higher numbers behind that read would
    // take as tabs.
    prefs.removeStartingWith(kPrefix);
    std::size_t kept = 0;
    int currentAt = -1;
    for (std::size_t i = 0; i < paths.size() && kept < kMaxTabs; ++i) {
        if (!keepablePath(paths[i]))
            continue;
        if (static_cast<int>(i) == current)
            currentAt = static_cast<int>(kept);
        prefs.set(keyOf(kept++), storedFormOf(paths[i]));
    }
    // A current tab that was not kept is stored as one past the last, which read turns back into
    // paths.size().
    if (kept > 0)
        prefs.set(kCurrentKey, std::to_string((currentAt >= 0 ? currentAt : static_cast<int>(kept)) + 1));
}

} // namespace settings
