#include "FileLock.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A holder keeps the lock for one read and one write; one that keeps it longer is stuck, and
// waiting on it would freeze the window.
constexpr int kWaitSteps = 400;
constexpr long kStepNanoseconds = 5'000'000;

bool sameFile(int fd, const std::string& path)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

} // namespace

FileLock::~FileLock()
{
    if (fd_ >= 0)
        ::close(fd_); // closing the last descriptor of the open file releases the lock
}

FileLock lockFile(const std::string& path)
{
    for (int step = 0; step < kWaitSteps;) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
        if (fd < 0)
            return {};
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || ++step >= kWaitSteps) {
                ::close(fd);
                return {};
            }
            const timespec pause{0, kStepNanoseconds};
            ::nanosleep(&pause, nullptr);
        }
        if (sameFile(fd, path))
            return FileLock(fd);
        ::close(fd); // the holder replaced the file: lock the one there now
    }
    return {};
}

} // namespace platform
