#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// A stretch of an open file mapped into memory read-only, so that bytes the system already
// holds are read where they lie instead of being copied out first. The file may shrink while
// it is mapped (a log truncated by its rotation): its bytes past the new end then read as NUL
// bytes instead of ending the program, and faulted() says that this happened. Whoever reads
// must check what it read (against the listed digests) before trusting it.
class MappedRange {
public:
    // Maps length bytes of the open file fd from offset; none when the system cannot.
    static std::unique_ptr<MappedRange> map(int fd, std::int64_t offset, std::size_t length);
    ~MappedRange();
    MappedRange(const MappedRange&) = delete;
    MappedRange& operator=(const MappedRange&) = delete;

    std::int64_t offset() const { return offset_; }
    std::size_t length() const { return length_; }
    // The mapped byte at offset() + i is data()[i].
    const char* data() const { return data_; }
    // Some of the mapped bytes were found past the file's end since it was mapped: they read
    // as NUL bytes from then on.
    bool faulted() const;

    // Lets go of the whole pages before p of the mapping being read that p lies in (nothing
    // when p lies in none): a reader going forward through a window is done with them, and
    // while mapped they would count as this process's memory. The file keeps them cached; a
    // read of them again maps them again.
    static void releaseBefore(const char* p);

private:
    MappedRange(const char* data, std::int64_t offset, std::size_t length, int slot, const char* base,
                std::size_t baseLength);

    const char* data_;
    std::int64_t offset_;
    std::size_t length_;
    int slot_;           // where the fault handler finds this mapping
    const char* base_;   // the mapping itself, from a page boundary
    std::size_t baseLength_;
};

} // namespace platform
