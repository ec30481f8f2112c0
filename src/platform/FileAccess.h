#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class MappedRange;

// Which file a path names right now: a rotated or recreated log has another identity.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// What a path names at the moment of asking. Only a regular file counts as a file.
struct FileStatus {
    bool isFile = false;
    std::int64_t size = 0;
    FileIdentity identity;
};

// The size a file gives whose length is known only once it has been read to its end (a
// compressed log being unpacked): more than it can hold, so a listing reads on until a read
// comes back short.
constexpr std::int64_t kSizeNotKnown = std::int64_t(1) << 60;

FileStatus statPath(const std::string& path);
bool fileExists(const std::string& path);

// A file opened read-only. Opening never blocks a writer or keeps one from rotating or deleting
// the file: a handle kept open goes on reading the file it opened, wherever its name has gone.
// (Where an open file would block renaming or deleting, it must be opened sharing delete
// access for the same effect.)
// Failure to open throws PlatformError naming path and reason. Another kind of file (a compressed
// log read as its unpacked bytes) derives from it and reads the same way.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::string& path);
    virtual ~ReadOnlyFile();
    // Opens path if it names a regular file, and gives its status then; none if nothing or
    // something else is there. Other failures (no permission, say) throw PlatformError as the
    // constructor does.
    static std::unique_ptr<ReadOnlyFile> openIfFile(const std::string& path, FileStatus* status = nullptr);
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Current size and identity of the open file (not of whatever the path names later).
    virtual FileStatus status() const;
    std::int64_t size() const { return status().size; }
    FileIdentity identity() const { return status().identity; }

    // Reads up to n bytes at offset; fewer at the end of the file. Throws PlatformError on an
    // I/O error.
    virtual std::size_t readAt(std::int64_t offset, void* buffer, std::size_t n) const;

    // The first offset at or after offset that holds data, skipping a hole of a sparse file
    // (which reads as NUL bytes); offset itself where the system cannot tell.
    virtual std::int64_t nextData(std::int64_t offset) const;

    const std::string& path() const { return path_; }

    // Whether a read far into the file costs what a read at its start does (not so for a
    // compressed log, unpacked on from a restart point before the read).
    virtual bool readsAnywhere() const { return true; }
    // Tells the system the file is about to be read front to back: a larger read-ahead.
    void adviseSequential() const;

    // Maps length bytes from offset read-only, so that they are read in place (see MappedRange);
    // none where the file cannot be mapped (a compressed log, reads made to fail by a test).
    std::unique_ptr<MappedRange> mapRange(std::int64_t offset, std::size_t length) const;

    // A second handle on the same open file (not on whatever the path names now), for keeping
    // the file readable beyond the life of this one.
    virtual std::shared_ptr<ReadOnlyFile> duplicate() const;

protected:
    // fd -1: a derived file that reads through a file of its own.
    ReadOnlyFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

private:
    std::string path_;
    int fd_ = -1;
};

// Tests make opens fail as a changed permission would: the fault gives an errno value for a
// path, or 0 to let the open go ahead. An empty fault ends the injection.
using OpenFault = std::function<int(const std::string& path)>;
void setOpenFault(OpenFault fault);
// The error injected for path, or 0. Every open of the program's files asks this first.
int injectedOpenError(const std::string& path);

// Tests make reads fail as a failing disk would: the fault gives an errno value for a read of
// path at offset, or 0 to let it go ahead. An empty fault ends the injection.
using ReadFault = std::function<int(const std::string& path, std::int64_t offset)>;
void setReadFault(ReadFault fault);

} // namespace platform
