/*
 * Serves reads of any range from a small set of cached blocks, filled through a Reader. A read is
 * split at block boundaries, and each part is looked up or loaded by block(). Blocks found gone
 * are remembered too, until the source's shared counters change and the whole cache is dropped.
 */
#include "BlockCache.h"

#include "platform/PlatformError.h"

#include <algorithm>
#include <cstring>

namespace lines {

// The wait setting is passed as the Reader is made, so choose it before calling this.
void BlockCache::setSource(std::shared_ptr<ListedBytes> bytes)
{
    clear();
    bytes_ = std::move(bytes);
    if (bytes_)
        reader_.emplace(bytes_, waitsForCopy_);
}

void BlockCache::invalidateFrom(std::int64_t offset)
{
    // Offset 70000 lies in block 1, so blocks 1 and up are dropped. Index -1 matches no request.
    const std::int64_t first = offset / static_cast<std::int64_t>(kBlockSize);
    for (Block& b : blocks_)
        if (b.index >= first)
            b.index = -1;
}

void BlockCache::clear()
{
    blocks_.clear();
    reader_.reset();
    bytes_.reset();
    goneSeen_ = 0;
    looksSeen_ = 0;
}

// Reuses the slot of the same index first, so a block is never cached twice; then a new slot, then
// the least recently used one.
BlockCache::Block& BlockCache::slotFor(std::int64_t index)
{
    for (Block& b : blocks_)
        if (b.index == index)
            return b;
    if (blocks_.size() < kBlocks)
        return blocks_.emplace_back();
    return *std::min_element(blocks_.begin(), blocks_.end(),
                             [](const Block& a, const Block& b) { return a.lastUse < b.lastUse; });
}

const BlockCache::Block* BlockCache::block(std::int64_t index, std::size_t needed)
{
    if (!reader_)
        return nullptr;
    const std::uint64_t gone = bytes_->goneBlocks();
    const std::uint64_t looks = bytes_->copyLooks();
    if (gone != goneSeen_ || looks != looksSeen_) {
        // Some reader found blocks gone, or a copy was looked for: what is cached is asked again.
        goneSeen_ = gone;
        looksSeen_ = looks;
        blocks_.clear();
    }
    for (Block& b : blocks_) {
        // A cached block shorter than needed is read again, as more of it may be listed by now.
        if (b.index == index && (b.gone || b.bytes.size() >= needed)) {
            b.lastUse = ++clock_;
            return b.gone ? nullptr : &b;
        }
    }
    Block& slot = slotFor(index);
    // Unmarked during the read, so a failure leaves no slot claiming half-filled bytes.
    slot.index = -1;
    bool held = false;
    try {
        held = reader_->block(index, slot.bytes);
    } catch (const platform::PlatformError&) {
        return nullptr; // a read error may pass: nothing is remembered of it
    }
    slot.index = index;
    slot.lastUse = ++clock_;
    slot.gone = !held;
    if (slot.gone) {
        slot.bytes.clear();
        return nullptr;
    }
    return slot.bytes.size() >= needed ? &slot : nullptr;
}

std::size_t BlockCache::read(std::int64_t offset, char* buffer, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        const std::int64_t at = offset + static_cast<std::int64_t>(done);
        const std::int64_t index = at / static_cast<std::int64_t>(kBlockSize);
        const auto within = static_cast<std::size_t>(at % static_cast<std::int64_t>(kBlockSize));
        // For offset 65530 and 10 bytes, 6 come from block 0 and 4 from block 1.
        const std::size_t take = std::min(n - done, kBlockSize - within);
        const Block* b = block(index, within + take);
        // A missing block ends the read with a short count, which callers must check.
        if (!b)
            break;
        std::memcpy(buffer + done, b->bytes.data() + within, take);
        done += take;
    }
    return done;
}

} // namespace lines
