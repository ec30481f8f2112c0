#pragma once
#include "LineIndex.h"
#include "platform/FileAccess.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace textlist {

// Reads the listed file for painting and copying through a few cached 64 KiB blocks. The file
// is opened on the first read of an event and closed by close(); it is only read while it is
// still the file that was listed (same identity), so a rotated log never shows foreign bytes.
class BlockCache : public ByteSource {
public:
    static constexpr std::size_t kBlockSize = 64 * 1024;
    static constexpr std::size_t kBlocks = 32;

    void setFile(const std::string& path, platform::FileIdentity identity);
    // Forgets cached bytes at and after offset (they may have been incomplete when cached).
    void invalidateFrom(std::int64_t offset);
    void clear();
    void close();

    std::size_t read(std::int64_t offset, char* buffer, std::size_t n) override;

private:
    struct Block {
        std::int64_t index = -1;
        std::vector<char> bytes;
        std::uint64_t lastUse = 0;
    };
    const Block* block(std::int64_t index, std::size_t needed);
    bool open();

    std::string path_;
    platform::FileIdentity identity_;
    std::unique_ptr<platform::ReadOnlyFile> file_;
    bool unreadable_ = false;
    std::vector<Block> blocks_;
    std::uint64_t clock_ = 0;
};

} // namespace textlist
