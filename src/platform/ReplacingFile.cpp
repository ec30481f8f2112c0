/*
 * Gathers output in a buffer and a temporary file beside the target, which stays untouched until
 * commit() renames the new file over it. flushed_ counts the bytes already in that file and
 * buffer_ holds those that follow, so whatever changes one must keep the other in step. Without a
 * commit(), discard() closes and removes the temporary file, at the latest from the destructor.
 */
#include "ReplacingFile.h"

#include "PlatformError.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::size_t kBuffer = 1024 * 1024;

// The process's umask, read without setting it (umask() would change it for every thread).
mode_t currentUmask()
{
    mode_t mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (unsigned value = 0; std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        std::fclose(status);
    }
    return mask;
}

} // namespace

ReplacingFile::ReplacingFile(const std::string& path) : path_(path), target_(path)
{
    // Resolving links makes the rename replace the file, not the link; a path that does not exist
    // yet is used as given.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        target_ = real;
        std::free(real);
    }
    struct stat there {};
    if (::stat(target_.c_str(), &there) == 0 && S_ISDIR(there.st_mode))
        throwSystemError("Cannot write file", path_, EISDIR);
    if (::stat(target_.c_str(), &there) == 0 && !S_ISREG(there.st_mode))
        throw PlatformError("Cannot write file " + path_ + ": it is not a regular file");
    const auto slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target_.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    // In the same folder, since a rename cannot cross file systems; "/a" gives "/.a.XXXXXX".
    temp_ = folder + (folder.back() == '/' ? "." : "/.") + name + ".XXXXXX";
    fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0)
        throwSystemError("Cannot write file", path_, errno);
    buffer_.reserve(kBuffer);
}

ReplacingFile::~ReplacingFile()
{
    discard();
}

void ReplacingFile::writeOut(const char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        // With an explicit offset no seek is needed after truncate(), and flushed_ moves only once
        // all the bytes are written.
        const ssize_t n = ::pwrite(fd_, data + done, size - done, flushed_ + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throwSystemError("Cannot write file", path_, errno);
        done += static_cast<std::size_t>(n);
    }
    flushed_ += static_cast<std::int64_t>(size);
}

void ReplacingFile::flush()
{
    writeOut(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void ReplacingFile::write(const char* data, std::size_t size)
{
    // Older bytes go first, so a block of kBuffer or more finds the buffer empty and can bypass
    // it.
    if (buffer_.size() + size > kBuffer)
        flush();
    if (size >= kBuffer)
        writeOut(data, size);
    else
        buffer_.insert(buffer_.end(), data, data + size);
}

void ReplacingFile::truncate(std::int64_t size)
{
    // The cut falls in the buffer: with 100 bytes flushed and 20 buffered, a size of 110 keeps 10
    // of them.
    if (size >= flushed_) {
        buffer_.resize(static_cast<std::size_t>(size - flushed_));
        return;
    }
    buffer_.clear();
    if (::ftruncate(fd_, size) != 0)
        throwSystemError("Cannot write file", path_, errno);
    flushed_ = size;
}

void ReplacingFile::commit()
{
    flush();
    // The replacement keeps what the user gave the file it replaces: its mode, and its owner
    // and group where this user may give them (as root, say); otherwise it is this user's.
    struct stat old {};
    mode_t mode = 0666 & ~currentUmask();
    if (::stat(target_.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
        struct stat made {};
        if (::fstat(fd_, &made) == 0 && (made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
            ::fchown(fd_, old.st_uid, old.st_gid) != 0)
            (void)::fchown(fd_, static_cast<uid_t>(-1), old.st_gid); // the group alone, if that is allowed
    }
    // The mode is set after the owner, as a change of owner may clear set-ID bits. Syncing before
    // the rename keeps a crash from leaving the name on unsaved contents.
    if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0)
        throwSystemError("Cannot write file", path_, errno);
    // On a failure fd_ stays open, so discard() still removes the temporary file.
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        throwSystemError("Cannot write file", path_, errno);
    ::close(fd_);
    fd_ = -1;
}

void ReplacingFile::discard()
{
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
}

} // namespace platform
