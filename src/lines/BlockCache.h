#pragma once
#include "BlockDigests.h"
#include "LineIndex.h"
#include "platform/FileAccess.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lines {

// Reads the listed bytes for painting and copying through a few cached 64 KiB blocks, from the
// listed file itself (kept open by the list, so a rotated or deleted log still reads as it was
// listed). Each block is checked against its digest when it is read: a block whose listed bytes
// were rewritten or truncated since is never handed out, and bytesGone() tells that it happened.
class BlockCache : public ByteSource {
public:
    static constexpr std::size_t kBlockSize = BlockDigests::kBlockSize;
    static constexpr std::size_t kBlocks = 32;

    // What to read and what it must match; an empty file reads as nothing.
    void setFile(std::shared_ptr<const platform::ReadOnlyFile> file, const BlockDigests* digests);
    // Forgets cached bytes at and after offset (they may have been incomplete when cached).
    void invalidateFrom(std::int64_t offset);
    void clear();

    std::size_t read(std::int64_t offset, char* buffer, std::size_t n) override;
    // Some listed bytes were found changed or missing in the file.
    bool bytesGone() const { return bytesGone_; }

private:
    struct Block {
        std::int64_t index = -1;
        std::vector<char> bytes;
        bool gone = false; // its listed bytes are no longer in the file
        std::uint64_t lastUse = 0;
    };
    const Block* block(std::int64_t index, std::size_t needed);
    Block& slotFor(std::int64_t index);

    std::shared_ptr<const platform::ReadOnlyFile> file_;
    const BlockDigests* digests_ = nullptr;
    std::vector<Block> blocks_;
    std::uint64_t clock_ = 0;
    bool bytesGone_ = false;
};

} // namespace lines
