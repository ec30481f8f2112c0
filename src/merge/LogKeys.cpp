/*
 * Stores ascending keys in blocks that start as 32-bit distances and turn to whole keys when a
 * distance no longer fits. Writers first make the block their own, since copies share its array,
 * then widen it if needed, then store. Lookups find a block by shifting the index, so every block
 * but the last must be full.
 */
#include "LogKeys.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <stdexcept>

namespace merge {

void LogKeys::push(std::int64_t key)
{
    const std::size_t j = static_cast<std::size_t>(size_ & (BlockSize - 1));
    // A new block takes this key as its first, so its distance is 0. With 8192 keys stored, j is 0
    // and the block index is 1.
    if (j == 0 && static_cast<std::size_t>(size_ >> BlockBits) == blocks_.size())
        blocks_.push_back({key, std::make_shared<std::uint32_t[]>(BlockSize), nullptr});
    Block& b = blocks_[static_cast<std::size_t>(size_ >> BlockBits)];
    if (j != 0)
        own(b, j);
    // Unsigned, because the difference of two far apart keys can overflow a signed 64-bit integer.
    const std::uint64_t distance = static_cast<std::uint64_t>(key) - static_cast<std::uint64_t>(b.first);
    // A distance of 4294967295 still fits; one more widens the block.
    if (!b.wide && (key < b.first || distance > UINT32_MAX))
        widen(b, j);
    if (b.wide)
        b.wide[j] = key;
    else
        b.near[j] = static_cast<std::uint32_t>(distance);
    ++size_;
}

void LogKeys::clear()
{
    blocks_.clear();
    blocks_.shrink_to_fit();
    size_ = 0;
}

void LogKeys::append(LogKeys&& after)
{
    if (after.empty())
        return;
    if (!empty()) {
        // A gap inside a block would shift the index of every key after it.
        if (size_ % BlockSize != 0)
            throw std::logic_error("keys appended after a part-filled block");
        after.raiseTo(back());
    }
    for (Block& b : after.blocks_)
        blocks_.push_back(std::move(b));
    size_ += after.size_;
    after.clear();
}

// Keeps the order across a join by lifting the low keys at the front; it stops at the first block
// that needs no change.
void LogKeys::raiseTo(std::int64_t floor)
{
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        Block& b = blocks_[i];
        if (b.first >= floor)
            return; // a block's first key is its smallest, and the blocks ascend
        // Only the last block can be part filled: of 10000 keys, block 1 holds 10000 - 8192 =
        // 1808.
        const auto used =
            static_cast<std::size_t>(std::min(BlockSize, size_ - static_cast<std::int64_t>(i) * BlockSize));
        own(b, used);
        if (b.wide) {
            for (std::size_t j = 0; j < used; ++j)
                b.wide[j] = std::max(b.wide[j], floor);
        } else {
            // Distances from the new first key: those of keys below it become 0.
            const std::uint64_t shift = static_cast<std::uint64_t>(floor) - static_cast<std::uint64_t>(b.first);
            // With first 100 and floor 130 the shift is 30: distance 20 becomes 0 and distance 50
            // becomes 20, still key 150.
            for (std::size_t j = 0; j < used; ++j)
                b.near[j] = b.near[j] > shift ? static_cast<std::uint32_t>(b.near[j] - shift) : 0;
        }
        // Set last, since the shift above is measured from the old first key.
        b.first = floor;
    }
}

// A binary search: in 5, 7, 7, 9 the key 7 gives 1, or 3 with orAbove. When no key qualifies the
// result is size().
std::int64_t LogKeys::bound(std::int64_t key, bool orAbove) const
{
    std::int64_t lo = 0;
    std::int64_t hi = size_;
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        const std::int64_t k = at(mid);
        if (k < key || (orAbove && k == key))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Counts blocks at full size even when part filled, and shared blocks in each copy that holds
// them.
std::size_t LogKeys::memoryBytes() const
{
    std::size_t bytes = blocks_.capacity() * sizeof(Block);
    for (const Block& b : blocks_)
        bytes += BlockSize * (b.wide ? sizeof(std::int64_t) : sizeof(std::uint32_t));
    return bytes;
}

void LogKeys::widen(Block& b, std::size_t used)
{
    // Fills a new array and leaves the distances untouched; at() reads whole keys as soon as wide
    // is set.
    auto wide = std::make_shared<std::int64_t[]>(BlockSize);
    for (std::size_t i = 0; i < used; ++i)
        wide[i] = static_cast<std::int64_t>(static_cast<std::uint64_t>(b.first) + b.near[i]);
    b.wide = std::move(wide);
    b.near.reset();
}

void LogKeys::push(const std::int64_t* keys, std::size_t n)
{
    while (n > 0) {
        const std::size_t j = static_cast<std::size_t>(size_ & (BlockSize - 1));
        if (j == 0 && static_cast<std::size_t>(size_ >> BlockBits) == blocks_.size())
            blocks_.push_back({keys[0], std::make_shared<std::uint32_t[]>(BlockSize), nullptr});
        Block& b = blocks_[static_cast<std::size_t>(size_ >> BlockBits)];
        if (j != 0)
            own(b, j);
        // Each round fills at most the rest of one block: with 8190 keys stored, 5 new ones go in
        // as 2 and then 3.
        const std::size_t take = std::min(n, static_cast<std::size_t>(BlockSize) - j);
        // In order: the block keeps its distances when the last key's fits.
        if (!b.wide && (keys[0] < b.first ||
                        static_cast<std::uint64_t>(keys[take - 1]) - static_cast<std::uint64_t>(b.first) > UINT32_MAX))
            widen(b, j);
        if (b.wide) {
            std::copy_n(keys, take, b.wide.get() + j);
        } else {
            std::uint32_t* near = b.near.get() + j;
            for (std::size_t i = 0; i < take; ++i)
                near[i] = static_cast<std::uint32_t>(static_cast<std::uint64_t>(keys[i]) - static_cast<std::uint64_t>(b.first));
        }
        size_ += static_cast<std::int64_t>(take);
        keys += take;
        n -= take;
    }
}

void LogKeys::own(Block& b, std::size_t used)
{
    // A block has just one of its two arrays, so that one's count tells whether another copy
    // shares it.
    const long holders = b.wide ? b.wide.use_count() : b.near.use_count();
    if (holders == 1) {
        // The other copies let go of it with a release: what they read comes before what is written now.
        std::atomic_thread_fence(std::memory_order_acquire);
        return;
    }
    // Only the used keys are copied; the other holders keep the old array as it was.
    if (b.wide) {
        auto wide = std::make_shared<std::int64_t[]>(BlockSize);
        std::copy_n(b.wide.get(), used, wide.get());
        b.wide = std::move(wide);
    } else {
        auto near = std::make_shared<std::uint32_t[]>(BlockSize);
        std::copy_n(b.near.get(), used, near.get());
        b.near = std::move(near);
    }
}

} // namespace merge
