#include "ReplaceFile.h"

#include "PlatformError.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

void writeAll(int fd, const std::string& text, const std::string& path)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwSystemError("Cannot write file", path, errno);
        }
        done += static_cast<std::size_t>(n);
    }
}

// Writes text over the file from its start and closes it. A crash midway leaves it half-written.
void writeInPlace(const std::string& target, const std::string& text, const std::string& path)
{
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throwSystemError("Cannot write file", path, errno);
    try {
        writeAll(fd, text, path);
        if (::fsync(fd) != 0)
            throwSystemError("Cannot write file", path, errno);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

std::string directoryOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

void replaceFileContents(const std::string& path, const std::string& text)
{
    // Replace the file a link points to, not the link.
    std::string target = path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;

    std::string temp = directoryOf(target) + "/." + nameOf(target) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        writeInPlace(target, text, path); // no new file can be made in that folder
        return;
    }
    const auto discard = [&] {
        ::close(fd);
        ::unlink(temp.c_str());
    };
    // The new file must belong to whoever owned the old one: a save as root must not take a
    // user's file away from them.
    struct stat made {};
    if (exists && ::fstat(fd, &made) == 0 && (made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        discard();
        writeInPlace(target, text, path);
        return;
    }
    try {
        writeAll(fd, text, path);
        if (::fchmod(fd, exists ? (old.st_mode & 07777) : 0644) != 0 || ::fsync(fd) != 0)
            throwSystemError("Cannot write file", path, errno);
    } catch (...) {
        discard();
        throw;
    }
    ::close(fd);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throwSystemError("Cannot write file", path, err);
    }
}

} // namespace platform
