#pragma once
#include "FileAccess.h"

#include <memory>
#include <string>

namespace platform {

// One file kept open from call to call for as long as its path goes on naming it, so that a
// look repeated every few milliseconds costs a stat instead of an open and a close. A file
// rotated away, recreated, replaced or deleted is let go, and the one the path names now is
// opened in its place. Holding the old file open also keeps its inode from being reused, so
// equal identities always mean the same file.
class KeptOpenFile {
public:
    // The open file path names now, with its status then; none when no regular file is there.
    // Opening throws PlatformError as ReadOnlyFile::openIfFile does.
    const ReadOnlyFile* current(const std::string& path, FileStatus* status);
    // Closes the file (a stopped watch should not keep a deleted log's space in use).
    void release() { file_.reset(); }
    bool holds() const { return file_ != nullptr; }

private:
    std::unique_ptr<ReadOnlyFile> file_;
    FileIdentity identity_;
};

} // namespace platform
