#pragma once
#include <QString>
#include <string>

namespace platform {

// Why path cannot be opened as a log, in a few words ("No such file or directory", "it is a
// folder", "it is not a regular file"), or empty when it is a regular file this user may read.
QString whyNotARegularFile(const std::string& path);

} // namespace platform
