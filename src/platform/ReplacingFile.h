#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A file written beside its target and put in its place only once it is complete, so that no
// half-written file is ever seen there: the bytes go to a hidden temporary file in the target's
// folder, and commit() syncs it, gives it the mode of the file it replaces (and its owner and
// group where this user may; a new file gets the usual mode under the umask) and renames it over
// the target. Until then the target is untouched; discard(), or destroying an uncommitted one,
// removes the temporary file. A target that is a symbolic link has the file it points to
// replaced. Failures throw PlatformError naming the target.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::string& path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // The file that commit() replaces (the target of a link), and the one written meanwhile.
    const std::string& target() const { return target_; }
    const std::string& temporaryPath() const { return temp_; }

    void write(const char* data, std::size_t size);
    // Bytes written so far; truncate() drops those past size (size <= written()).
    std::int64_t written() const { return flushed_ + static_cast<std::int64_t>(buffer_.size()); }
    void truncate(std::int64_t size);

    void commit();
    void discard();

private:
    void flush();
    void writeOut(const char* data, std::size_t size);

    std::string path_; // as given, for messages
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    std::int64_t flushed_ = 0;
    std::vector<char> buffer_;
};

} // namespace platform
