#pragma once
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
class ReadOnlyFile;
}

namespace lines {

// Reads a file front to back on a thread of its own, a block or two ahead of the thread that
// uses the bytes, so that reading them (the system's copy into memory) and indexing them run on
// two cores side by side. Holds kBlocks blocks of up to `block` bytes.
class ReadAhead {
public:
    static constexpr std::size_t kBlocks = 3;

    // Reads no further than `to`.
    ReadAhead(const platform::ReadOnlyFile& file, std::int64_t to, std::size_t block);
    // Stops the thread after the read it is in.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The bytes at offset, as the file's readAt gives them: min(block, to - offset) asked for,
    // got fewer where the file ends. Reading goes on ahead from where they end; asked for
    // another offset, it starts over there. Valid until the next call. Throws what reading threw.
    const char* read(std::int64_t offset, std::size_t& got);

private:
    struct Block {
        std::vector<char> bytes;
        std::int64_t offset = 0;
        std::size_t got = 0;
        std::exception_ptr error;
    };
    void run();
    std::size_t wanted(std::int64_t offset) const;

    std::shared_ptr<const platform::ReadOnlyFile> file_;
    const std::int64_t to_;
    const std::size_t block_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Block blocks_[kBlocks];
    std::size_t first_ = 0;  // the oldest block read and not handed out
    std::size_t ready_ = 0;  // how many are, from first_ on
    bool holding_ = false;   // the block before first_ is the owner's until its next read
    std::int64_t next_ = -1; // where the thread reads next (-1: nowhere)
    std::uint64_t epoch_ = 0; // changes when reading starts over elsewhere
    bool stopped_ = false;
    std::thread thread_;
};

} // namespace lines
