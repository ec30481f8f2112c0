#pragma once
#include "ListedBytes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace lines {

// Reads listed bytes for painting, copying and matching line by line, through a few cached
// 64 KiB blocks read with a Reader of its own (so each thread that reads has one). Only blocks
// that proved to hold their listed bytes are handed out; once any block is found gone for all
// readers, the cached ones are read again, so a cache never shows a line that others see gone.
class BlockCache : public ByteSource {
public:
    static constexpr std::size_t kBlockSize = BlockDigests::kBlockSize;
    static constexpr std::size_t kBlocks = 32;

    // What to read; none reads as nothing. The window's cache does not wait for a rotated
    // copy being looked for (see ListedBytes::Reader).
    void setSource(std::shared_ptr<ListedBytes> bytes);
    void setWaitsForCopy(bool waits) { waitsForCopy_ = waits; }
    // Forgets cached bytes at and after offset (they may have been incomplete when cached).
    void invalidateFrom(std::int64_t offset);
    void clear();

    std::size_t read(std::int64_t offset, char* buffer, std::size_t n) override;
    // Listed bytes where they lie in the file, past the cache (see ListedBytes::Reader).
    std::string_view mapped(std::int64_t offset, std::size_t n) { return reader_ ? reader_->mapped(offset, n) : std::string_view(); }
    bool checkMapped(std::int64_t offset, std::size_t n) { return reader_ && reader_->checkMapped(offset, n); }
    // Where the last block that could not be had ends (-1 if none was met).
    std::int64_t missedUpTo() const { return reader_ ? reader_->missedUpTo() : -1; }
    bool foundMoved() const { return reader_ && reader_->foundMoved(); }
    std::uint64_t goneFound() const { return reader_ ? reader_->goneFound() : 0; }

private:
    struct Block {
        std::int64_t index = -1;
        ByteBuffer bytes;
        bool gone = false; // its listed bytes cannot be had
        std::uint64_t lastUse = 0;
    };
    const Block* block(std::int64_t index, std::size_t needed);
    Block& slotFor(std::int64_t index);

    std::shared_ptr<ListedBytes> bytes_;
    std::optional<ListedBytes::Reader> reader_;
    std::uint64_t goneSeen_ = 0;
    std::uint64_t looksSeen_ = 0;
    bool waitsForCopy_ = true;
    std::vector<Block> blocks_;
    std::uint64_t clock_ = 0;
};

} // namespace lines
