#pragma once
#include <QString>
#include <string>

class QMimeData;

namespace platform {

// Why path cannot be opened as a log, in a few words ("No such file or directory", "it is a
// folder", "it is not a regular file"), or empty when it is a regular file this user may read.
QString whyNotARegularFile(const std::string& path);

// The first regular file among the local files of a drop (folders and remote addresses do not
// count), as the bytes of its path, or empty when there is none.
std::string firstRegularFile(const QMimeData* data);

} // namespace platform
