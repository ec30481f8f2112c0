#pragma once
#include <string>

namespace platform {

// An advisory lock (flock) on one file, held until the object goes. Writers that all take it
// before reading a file to change it never write over each other's changes.
class FileLock {
public:
    FileLock() = default;
    FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileLock& operator=(FileLock&&) = delete;
    ~FileLock();
    bool held() const { return fd_ >= 0; }

private:
    friend FileLock lockFile(const std::string& path);
    explicit FileLock(int fd) : fd_(fd) {}

    int fd_ = -1;
};

// Locks the file at path, making it (empty) if there is none, and waits while someone else holds
// it. A file renamed over the path meanwhile (a replaced file) is locked in its place, so the lock
// is always on the file the path names. Where no lock can be had (no file can be made, a file
// system without locks, a holder that keeps it for seconds) the lock holds nothing: it is only
// advisory, and the caller goes ahead without it.
FileLock lockFile(const std::string& path);

} // namespace platform
