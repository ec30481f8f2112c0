/*
 * Opens and reads files by descriptor, and reports failures as PlatformError with the path and the
 * system's reason. Once a ReadOnlyFile is open, status, reads and mappings go through its
 * descriptor, so they stay with that file when its name is moved or reused. Two process-wide hooks
 * let tests inject errors: the open hook is asked before each open here, the read hook before each
 * non-empty readAt().
 */
#include "FileAccess.h"

#include "MappedRange.h"
#include "PlatformError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
OpenFault& openFault()
{
    // A local static is constructed at the first call, so the hook can be used whatever the order
    // in which other static objects are initialised.
    static OpenFault fault;
    return fault;
}
ReadFault& readFault()
{
    static ReadFault fault;
    return fault;
}
} // namespace

void setReadFault(ReadFault fault)
{
    readFault() = std::move(fault);
}

void setOpenFault(OpenFault fault)
{
    openFault() = std::move(fault);
}

int injectedOpenError(const std::string& path)
{
    return openFault() ? openFault()(path) : 0;
}

void throwSystemError(const std::string& what, const std::string& path, int err)
{
    throw PlatformError(what + " " + path + ": " + std::strerror(err));
}

FileStatus statPath(const std::string& path)
{
    FileStatus status;
    struct stat st {};
    // stat() follows symbolic links, so a link to a regular file counts as one. An empty path, a
    // failure or another kind of file gives the default status, with isFile false and size 0.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return status;
    status.isFile = true;
    status.size = st.st_size;
    status.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return status;
}

bool fileExists(const std::string& path)
{
    return statPath(path).isFile;
}

namespace {

// The descriptor, or -1 with errno set.
int openReadOnly(const std::string& path)
{
    if (const int err = injectedOpenError(path)) {
        // Callers read errno after a result of -1, so an injected error takes the same path as a
        // real one.
        errno = err;
        return -1;
    }
    // O_NONBLOCK keeps a FIFO put at the path from hanging the open; it has no effect on reads
    // of a regular file.
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

ReadOnlyFile::ReadOnlyFile(const std::string& path) : path_(path), fd_(openReadOnly(path))
{
    if (fd_ < 0)
        throwSystemError("Cannot open file", path, errno);
}

std::unique_ptr<ReadOnlyFile> ReadOnlyFile::openIfFile(const std::string& path, FileStatus* status)
{
    if (path.empty())
        return nullptr;
    const int fd = openReadOnly(path);
    if (fd < 0) {
        // Nothing at the path, or a parent that is not a directory, is an ordinary answer here and
        // not an error.
        if (errno == ENOENT || errno == ENOTDIR)
            return nullptr;
        throwSystemError("Cannot open file", path, errno);
    }
    // The object owns fd from here on, so it is closed if status() throws or the file is not a
    // regular one. Asking the open descriptor, not the path, means the status belongs to the very
    // file that will be read.
    std::unique_ptr<ReadOnlyFile> file(new ReadOnlyFile(path, fd));
    const FileStatus now = file->status();
    if (!now.isFile)
        return nullptr;
    if (status)
        *status = now;
    return file;
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

FileStatus ReadOnlyFile::status() const
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        throwSystemError("Cannot read file", path_, errno);
    return {S_ISREG(st.st_mode), st.st_size,
            {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}};
}

std::shared_ptr<ReadOnlyFile> ReadOnlyFile::duplicate() const
{
    // The duplicate shares the file position with this handle. That does no harm to reads, since
    // pread() takes its own offset and ignores the position.
    const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        throwSystemError("Cannot open file", path_, errno);
    return std::shared_ptr<ReadOnlyFile>(new ReadOnlyFile(path_, fd));
}

std::unique_ptr<MappedRange> ReadOnlyFile::mapRange(std::int64_t offset, std::size_t length) const
{
    // Reads in place would bypass readAt() and with it the injected error, so nothing is mapped
    // while a read fault is set.
    if (readFault())
        return nullptr;
    return MappedRange::map(fd_, offset, length);
}

void ReadOnlyFile::adviseSequential() const
{
    if (fd_ >= 0)
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

std::int64_t ReadOnlyFile::nextData(std::int64_t offset) const
{
    // Moves the descriptor's position, which readAt() does not depend on. An error other than
    // ENXIO gives back offset, so the caller simply reads from there.
    const off_t data = ::lseek(fd_, static_cast<off_t>(offset), SEEK_DATA);
    if (data >= 0)
        return data;
    // ENXIO: only a hole up to the end of the file.
    return errno == ENXIO ? std::max<std::int64_t>(offset, size()) : offset;
}

std::size_t ReadOnlyFile::readAt(std::int64_t offset, void* buffer, std::size_t n) const
{
    if (readFault() && n > 0)
        if (const int err = readFault()(path_, offset))
            throwSystemError("Cannot read file", path_, err);
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    // pread() may return less than asked before the end, so only 0 ends the loop early. For a
    // 10-byte file, 4 bytes asked at offset 8 give 2, then 0, and the result is 2.
    while (done < n) {
        const ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throwSystemError("Cannot read file", path_, errno);
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

} // namespace platform
