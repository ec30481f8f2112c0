#include "InputSpool.h"

#include "PlatformError.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

namespace {

// A file in folder that no name leads to, open for reading and writing; -1 with errno set.
int makeSpool(const std::string& folder)
{
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR))
        return fd;
    // No O_TMPFILE on this file system: the name lives only until the next call.
    std::string name = folder + "/.skarvel-input-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.c_str());
    return fd;
}

// The input has more to read at once (or its end, or an error, which a read then gives).
bool readyNow(int fd)
{
    pollfd more{fd, POLLIN, 0};
    return ::poll(&more, 1, 0) > 0 && (more.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// Writes all of data, counting in written what got there; false with errno set on a failure.
bool writeAll(int fd, const char* data, std::size_t size, std::int64_t& written)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = EIO;
            return false;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
        written += put;
    }
    return true;
}

} // namespace

InputSpool::InputSpool(int input, const std::vector<std::string>& folders) : input_(input)
{
    std::string tried;
    for (const std::string& folder : folders) {
        spool_ = makeSpool(folder);
        if (spool_ >= 0) {
            folder_ = folder;
            break;
        }
        tried += (tried.empty() ? "" : "; ") + folder + ": " + std::strerror(errno);
    }
    if (spool_ >= 0)
        wake_ = ::eventfd(0, EFD_CLOEXEC);
    if (wake_ < 0) {
        const int err = errno;
        ::close(input_);
        if (spool_ >= 0) {
            ::close(spool_);
            throw PlatformError(std::string("Cannot read standard input: ") + std::strerror(err));
        }
        throw PlatformError("Cannot keep standard input in a spool file (" + (tried.empty() ? "no folder" : tried) + ")");
    }
    path_ = "/proc/self/fd/" + std::to_string(spool_);
    // A larger pipe takes the writer's bursts while the reader writes to the spool (where the
    // input is a pipe and the system allows it; else the pipe stays as it is).
    ::fcntl(input_, F_SETPIPE_SZ, static_cast<int>(kWriteBytes));
    reader_ = std::thread([this] { copy(); });
}

std::unique_ptr<InputSpool> InputSpool::standardInput()
{
    const int input = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    if (input < 0)
        throwSystemError("Cannot read", "standard input", errno);
    // Read from a terminal while in the background, the whole program would be stopped: the
    // read fails instead, and the list says so.
    if (::isatty(input))
        std::signal(SIGTTIN, SIG_IGN);
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO); // dup2 leaves close-on-exec off on descriptor 0
        ::close(null);
    }
    return std::make_unique<InputSpool>(input, spoolFolders());
}

std::vector<std::string> InputSpool::spoolFolders()
{
    std::vector<std::string> folders;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        folders.emplace_back(runtime);
    // Qt gives no temporary folder when TMPDIR names none.
    const QString temporary = QDir::tempPath();
    folders.push_back(temporary.isEmpty() ? std::string("/tmp") : QFile::encodeName(temporary).toStdString());
    return folders;
}

InputSpool::~InputSpool()
{
    const std::uint64_t stop = 1;
    while (::write(wake_, &stop, sizeof stop) < 0 && errno == EINTR) {
    }
    reader_.join();
    if (input_ >= 0)
        ::close(input_);
    ::close(spool_);
    ::close(wake_);
}

const std::string& InputSpool::failure() const
{
    return failure_;
}

void InputSpool::fail(const std::string& what, int err)
{
    failure_ = what + ": " + std::strerror(err);
}

void InputSpool::copy()
{
    std::vector<char> buffer(kWriteBytes);
    std::int64_t written = 0;
    bool atEnd = false;
    while (!atEnd && failure_.empty()) {
        pollfd fds[2] = {{input_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno != EINTR)
                fail("Cannot read standard input", errno);
            continue;
        }
        if (fds[1].revents != 0)
            return; // stopped: the input stays as it is, and is closed with the spool
        if (fds[0].revents & POLLNVAL) {
            fail("Cannot read standard input", EBADF);
            break;
        }
        // All that is ready now, up to the buffer, goes into one write: a fast writer fills it.
        std::size_t filled = 0;
        while (filled < buffer.size()) {
            const ssize_t got = ::read(input_, buffer.data() + filled, buffer.size() - filled);
            if (got > 0) {
                filled += static_cast<std::size_t>(got);
                if (!readyNow(input_))
                    break;
            } else if (got == 0) {
                atEnd = true;
                break;
            } else if (errno != EINTR) {
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    fail("Cannot read standard input", errno);
                break;
            }
        }
        const bool kept = writeAll(spool_, buffer.data(), filled, written);
        size_.store(written, std::memory_order_release);
        if (!kept)
            fail("Cannot keep standard input in " + folder_, errno);
    }
    // The end, or a failure: the writer learns at once that nothing more is read.
    ::close(input_);
    input_ = -1;
    ended_.store(true, std::memory_order_release);
    emit finished();
}

} // namespace platform
