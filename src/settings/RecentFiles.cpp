#include "RecentFiles.h"

#include "StoredPath.h"

#include <algorithm>

namespace settings {

namespace {

std::string keyOf(int index)
{
    return "recent." + std::to_string(index + 1);
}

} // namespace

std::vector<std::string> RecentFiles::entries() const
{
    std::vector<std::string> paths;
    for (int i = 0; i < kMax; ++i) {
        const std::string path = storedPathFrom(prefs_.value(keyOf(i)));
        // A file edited by hand may repeat one or leave gaps: each shows once, in order.
        if (keepablePath(path) && std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(path);
    }
    return paths;
}

void RecentFiles::add(const std::string& path)
{
    if (!keepablePath(path))
        return;
    prefs_.refresh(); // with what another window opened since
    std::vector<std::string> paths = entries();
    std::erase(paths, path);
    paths.insert(paths.begin(), path);
    store(paths);
}

void RecentFiles::clear()
{
    store({});
}

void RecentFiles::store(const std::vector<std::string>& paths)
{
    for (int i = 0; i < kMax; ++i) {
        if (i < static_cast<int>(paths.size()))
            prefs_.set(keyOf(i), storedFormOf(paths[static_cast<std::size_t>(i)]));
        else
            prefs_.remove(keyOf(i));
    }
}

} // namespace settings
