#pragma once
#include <QString>
#include <string>
#include <vector>

class QMimeData;

namespace platform {

// Why path cannot be opened as a log, in a few words ("No such file or directory", "it is a
// folder", "it is not a regular file"), or empty when it is a regular file this user may read.
QString whyNotARegularFile(const std::string& path);

// The regular files among the local files of a drop (folders and remote addresses do not
// count), in the drop's order, as the bytes of their paths.
std::vector<std::string> regularFiles(const QMimeData* data);

} // namespace platform
