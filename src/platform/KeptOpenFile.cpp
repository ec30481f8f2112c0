/*
 * Answers from the open file while a fresh stat of the path finds its identity, and reopens
 * otherwise.
 */
#include "KeptOpenFile.h"

namespace platform {

const ReadOnlyFile* KeptOpenFile::current(const std::string& path, FileStatus* status)
{
    if (file_ && file_->path() == path) {
        const FileStatus named = statPath(path);
        if (named.isFile && named.identity == identity_) {
            *status = named;
            return file_.get();
        }
    }
    // Let go first, so a failed open leaves nothing held.
    file_.reset();
    FileStatus opened;
    file_ = ReadOnlyFile::openIfFile(path, &opened);
    if (!file_)
        return nullptr;
    identity_ = opened.identity;
    *status = opened;
    return file_.get();
}

} // namespace platform
