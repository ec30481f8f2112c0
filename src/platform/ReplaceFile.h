#pragma once
#include <string>

namespace platform {

// Gives the file at path (or the file a symbolic link there points to) the contents text, so
// that it is never seen half-written where that can be avoided: a new file is written beside
// it, given the old one's owner, group and mode (0644 for a file that did not exist), synced and
// renamed over it. Where no new file can be made in that folder, or it cannot be given the old
// file's owner and group (a save by another user), the file is written in place instead.
// Failure throws PlatformError naming path.
void replaceFileContents(const std::string& path, const std::string& text);

} // namespace platform
