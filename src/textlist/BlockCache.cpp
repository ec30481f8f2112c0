/*
 * Serves byte ranges of one file from a bounded set of cached blocks, opening the file only when a
 * block has to be read. read() splits a request at block edges and asks block() for each piece;
 * block() finds it in memory, or calls open() and refills a slot. Cached blocks outlive close(),
 * so they go on serving without an open file until they are dropped or their slot is reused.
 */
#include "BlockCache.h"

#include "platform/PlatformError.h"

#include <algorithm>
#include <cstring>

namespace textlist {

void BlockCache::setFile(const std::string& path, platform::FileIdentity identity)
{
    if (path == path_ && identity == identity_)
        return;
    clear();
    path_ = path;
    identity_ = identity;
}

void BlockCache::invalidateFrom(std::int64_t offset)
{
    // Whole blocks go: offset 70000 gives 70000 / 65536 = 1, so block 1 is dropped in full and
    // block 0 stays.
    const std::int64_t first = offset / static_cast<std::int64_t>(kBlockSize);
    for (Block& b : blocks_)
        if (b.index >= first)
            b.index = -1;
}

void BlockCache::clear()
{
    blocks_.clear();
    close();
}

void BlockCache::close()
{
    file_.reset();
    unreadable_ = false;
}

bool BlockCache::open()
{
    if (file_)
        return true;
    if (unreadable_ || path_.empty())
        return false;
    try {
        auto file = std::make_unique<platform::ReadOnlyFile>(path_);
        if (!(file->identity() == identity_)) {
            unreadable_ = true;
            return false;
        }
        file_ = std::move(file);
        return true;
    } catch (const platform::PlatformError&) {
        unreadable_ = true; // until close(): one failed open per event, not one per line
        return false;
    }
}

const BlockCache::Block* BlockCache::block(std::int64_t index, std::size_t needed)
{
    for (Block& b : blocks_) {
        // A block whose read came back short counts as a miss when more bytes are needed; it is
        // then read again into the same slot.
        if (b.index == index && b.bytes.size() >= needed) {
            b.lastUse = ++clock_;
            return &b;
        }
    }
    if (!open())
        return nullptr;
    Block* slot = nullptr;
    for (Block& b : blocks_)
        if (b.index == index)
            slot = &b;
    if (!slot && blocks_.size() < kBlocks)
        slot = &blocks_.emplace_back();
    if (!slot)
        slot = &*std::min_element(blocks_.begin(), blocks_.end(),
                                  [](const Block& a, const Block& b) { return a.lastUse < b.lastUse; });
    // Stays -1 until the read succeeds: readAt may throw once the old bytes are given up, and the
    // slot must not pass for either block.
    slot->index = -1;
    slot->bytes.resize(kBlockSize);
    std::size_t got = 0;
    try {
        got = file_->readAt(index * static_cast<std::int64_t>(kBlockSize), slot->bytes.data(), kBlockSize);
    } catch (const platform::PlatformError&) {
        return nullptr;
    }
    slot->bytes.resize(got);
    slot->index = index;
    slot->lastUse = ++clock_;
    return got >= needed ? slot : nullptr;
}

std::size_t BlockCache::read(std::int64_t offset, char* buffer, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        const std::int64_t at = offset + static_cast<std::int64_t>(done);
        const std::int64_t index = at / static_cast<std::int64_t>(kBlockSize);
        const auto within = static_cast<std::size_t>(at % static_cast<std::int64_t>(kBlockSize));
        const std::size_t take = std::min(n - done, kBlockSize - within);
        const Block* b = block(index, within + take);
        if (!b)
            break;
        // Copied before the next block() call, which may reallocate blocks_ or refill this slot.
        std::memcpy(buffer + done, b->bytes.data() + within, take);
        done += take;
    }
    return done;
}

} // namespace textlist
