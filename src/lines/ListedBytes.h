#pragma once
#include "BlockDigests.h"
#include "ByteBuffer.h"
#include "LineIndex.h"
#include "platform/FileAccess.h"
#include "platform/MappedRange.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lines {

// The listed bytes of one stretch of one file, and the proof that bytes read again are them:
// the digest of every 64 KiB block, taken as it was listed. Shared by the list (which appends,
// on the window's thread) and its background searches (which read, on their workers); each
// reader reads through a Reader of its own, with its own handle on the file. A block found no
// longer matching in the file stays so for every reader, and its lines are gone for all of them
// alike, until another listing replaces this one.
//
// A block no longer in the file is read, in this order, from a rotated copy of the log found in
// its folder (a regular, uncompressed file whose name starts with the log's, whose blocks hold
// the listed bytes; it is then kept open), or from the last listed bytes, which are kept in
// memory up to a bound. Only a block that neither holds is gone.
class ListedBytes {
public:
    static constexpr std::size_t kBlockSize = BlockDigests::kBlockSize;
    static constexpr std::size_t kKeptBytes = 16 * 1024 * 1024;

    // file: the listed file as the list holds it open; kept: how many of the last listed bytes
    // are kept in memory.
    ListedBytes(std::shared_ptr<const platform::ReadOnlyFile> file, std::int64_t first,
                std::size_t kept = kKeptBytes);
    ~ListedBytes(); // waits for a search for a copy
    ListedBytes(const ListedBytes&) = delete;
    ListedBytes& operator=(const ListedBytes&) = delete;

    // The window's thread, as bytes are listed. A listing that is to reach `to` says so first,
    // so that only the bytes that will be among the last are kept.
    void expectEnd(std::int64_t to);
    void append(const char* data, std::size_t size);
    void appendZeros(std::int64_t size);
    // The same for a listing carried on by a worker: its digests go on from these, the bytes
    // from keepFrom() on are kept, and each piece it hands back (its digests, and the bytes to
    // keep, from keptAt) is spliced in here. False when the piece does not continue these.
    BlockDigests continuation() const;
    std::int64_t keepFrom() const;
    bool splice(const BlockDigests::Piece& digests, std::int64_t keptAt, const std::vector<char>& kept);

    std::int64_t first() const { return first_; }
    std::int64_t end() const;
    // The digest of block index as listed, when the whole block was listed (none otherwise):
    // two listings agree on such a block without reading it.
    std::optional<std::uint64_t> wholeBlockDigest(std::int64_t index) const;
    std::size_t digestBytes() const;
    // Bytes held in memory of the last listed ones.
    std::size_t keptBytes() const;
    // The rotated copy the listed lines are read from, if one was found.
    std::string copyPath() const;
    platform::FileIdentity copyIdentity() const; // zero when none
    const std::shared_ptr<const platform::ReadOnlyFile>& file() const { return file_; }
    // Reads the block with the last listed byte afresh from the file and tells whether it
    // still holds what was listed.
    bool tailIntact() const;

    // A rotated copy is being looked for, on a thread of its own (started by the first reader
    // that needs one), and how many such searches have ended: a reader that does not wait for
    // one (the window's) reads the blocks it missed meanwhile again once it has.
    bool lookingForCopy() const;
    std::uint64_t copyLooks() const { return looks_.load(std::memory_order_acquire); }

    // Some listed block was found changed or missing in the file.
    bool moved() const { return moved_.load(std::memory_order_acquire); }
    // How many listed blocks could not be read from anywhere: their lines are gone.
    std::uint64_t goneBlocks() const { return gone_.load(std::memory_order_acquire); }

    // Reads listed bytes for one thread. Every block is checked against its digest as it is
    // read; a block that no longer matches is not handed out.
    class Reader : public ByteSource {
    public:
        // A reader that waits for a copy being looked for (a worker's) gets the bytes from it
        // if it holds them; one that does not (the window's, which paints) has them missing
        // meanwhile, not gone.
        explicit Reader(std::shared_ptr<ListedBytes> bytes, bool waitsForCopy = true);

        // The listed bytes of block index, from the block's start to the end of its listed part;
        // false when they cannot be had.
        bool block(std::int64_t index, ByteBuffer& bytes);
        // Listed bytes from offset, as many as can be had in a row: at least n unless fewer
        // can be had, and up to the end of the last block read. They are read into buffer,
        // which holds n + 2 * kBlockSize, and start at buffer + skip.
        std::size_t readAligned(std::int64_t offset, std::size_t n, char* buffer, std::size_t& skip);
        std::size_t read(std::int64_t offset, char* buffer, std::size_t n) override;

        // Listed bytes from offset on, at most n, where they lie in a mapping of the file rather
        // than copied out: as many in a row as are in blocks the file is still taken to hold,
        // none where it cannot be mapped. They are not checked yet: checkMapped tells whether
        // they were the listed bytes, best once they have been read, when checking them costs
        // least. Valid until the next call. Should the file shrink meanwhile, the part past its
        // end reads as NUL bytes, and checkMapped says no.
        std::string_view mapped(std::int64_t offset, std::size_t n);
        // Whether every block that the n bytes from offset given by mapped lie in holds its
        // listed bytes in the mapping. Where not, read tells what became of them.
        bool checkMapped(std::int64_t offset, std::size_t n);

        // Where the last block that could not be had ends (-1 if none was met).
        std::int64_t missedUpTo() const { return missedUpTo_; }
        // Whether this reader found a block changed or missing in the file, and how many
        // blocks it was the first to find gone.
        bool foundMoved() const { return foundMoved_; }
        std::uint64_t goneFound() const { return goneFound_; }

    private:
        // Checks (and where needed replaces) the bytes read for one block, at out.
        bool settle(const BlockDigests::Expected& expected, char* out, std::size_t got);

        // A block no longer in the file: from the rotated copy or the kept bytes, else gone
        // (pending: a copy is still being looked for).
        bool rescue(const BlockDigests::Expected& expected, char* out, bool& pending);

        std::shared_ptr<ListedBytes> bytes_;
        bool waitsForCopy_ = true;
        std::shared_ptr<const platform::ReadOnlyFile> file_;
        std::shared_ptr<const platform::ReadOnlyFile> copy_; // this reader's handle on the copy
        ByteBuffer scratch_;
        std::unique_ptr<platform::MappedRange> mapping_; // the stretch of the file mapped reads
        bool mappingFailed_ = false; // the file cannot be mapped, or shrank under the mapping
        std::int64_t checkedFrom_ = 0; // bytes of the mapping found to be the listed ones
        std::int64_t checkedTo_ = 0;
        std::int64_t missedUpTo_ = -1;
        bool foundMoved_ = false;
        std::uint64_t goneFound_ = 0;
    };

private:
    enum class Where : std::uint8_t { File, Moved, Gone };

    Where where(std::int64_t index) const;
    // The block no longer holds its listed bytes in the file: records it.
    void markMoved(std::int64_t index);
    // Nowhere holds the block: records it; false when another reader did already.
    bool markGone(std::int64_t index);
    // Starts looking beside the log for a rotated copy that holds block expected (and the first
    // and last listed blocks), to keep it open; at most once a second while none is found.
    // True while a search runs. Called with the lock held.
    bool startLook(const BlockDigests::Expected& expected);
    // Keeps what is to be kept of size bytes listed at offset at.
    void keep(std::int64_t at, const char* data, std::size_t size);
    // Puts the listed part of block e at out from the kept bytes, if they hold it.
    bool fromKept(const BlockDigests::Expected& e, char* out) const;
    void dropKeptBefore(std::int64_t offset);

    const std::int64_t first_;
    std::shared_ptr<const platform::ReadOnlyFile> file_;
    mutable std::mutex mutex_;
    BlockDigests digests_;
    std::vector<Where> where_; // by block, from the block that holds first_
    const std::size_t keptLimit_;
    std::int64_t keepFrom_ = 0;
    std::int64_t keptFirst_ = 0;        // the block that kept_.front() is
    std::deque<std::vector<char>> kept_; // listed part of each block, the last ones
    std::size_t keptSize_ = 0;
    std::shared_ptr<const platform::ReadOnlyFile> copy_;
    std::chrono::steady_clock::time_point lastLook_{};
    bool looked_ = false;
    bool looking_ = false;
    std::condition_variable lookDone_;
    std::atomic<std::uint64_t> looks_{0};
    std::thread look_;
    std::atomic<bool> moved_{false};
    std::atomic<std::uint64_t> gone_{0};
};

} // namespace lines
