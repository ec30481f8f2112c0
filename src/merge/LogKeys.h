#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace merge {

// One log's keys in a merged order, ascending, in blocks of a fixed size: growing never copies
// them, and at most one block is part empty. A block keeps its first key and each key's
// distance from it in 32 bits (4 bytes a line) while its keys lie within 2^32 microseconds
// (71 minutes) of the first; a block that spans more (a sparse log, the lines before the first
// time) keeps whole keys.
//
// A copy shares the blocks, so a worker can merge against a log's keys while the window's
// thread goes on appending to them: a block is copied before a push changes it while another
// copy still holds it. Full blocks are never changed, so sharing costs one block at most.
class LogKeys {
public:
    static constexpr int BlockBits = 13;
    static constexpr std::int64_t BlockSize = std::int64_t{1} << BlockBits;

    std::int64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::int64_t at(std::int64_t i) const
    {
        const Block& b = blocks_[static_cast<std::size_t>(i >> BlockBits)];
        const std::size_t j = static_cast<std::size_t>(i & (BlockSize - 1));
        return b.wide ? b.wide[j] : static_cast<std::int64_t>(static_cast<std::uint64_t>(b.first) + b.near[j]);
    }
    std::int64_t back() const { return at(size_ - 1); }
    // key is not below the last one.
    void push(std::int64_t key);
    // n keys in order, none below the last one.
    void push(const std::int64_t* keys, std::size_t n);
    void clear();
    // after's keys go on from these, which fill whole blocks; those below the last key here
    // become it (the largest time so far, when after's were keyed on their own). Takes after's
    // blocks, leaving it empty.
    void append(LogKeys&& after);
    // The first index whose key is not below key (orAbove: above key).
    std::int64_t bound(std::int64_t key, bool orAbove) const;
    std::size_t memoryBytes() const;

private:
    struct Block {
        std::int64_t first;
        std::shared_ptr<std::uint32_t[]> near; // distances from first, while they fit
        std::shared_ptr<std::int64_t[]> wide;  // the keys themselves, once they do not
    };
    // Turns a block's first `used` distances into whole keys.
    static void widen(Block& b, std::size_t used);
    // Gives the block a copy of its keys of its own when another copy of these keys holds them.
    static void own(Block& b, std::size_t used);
    // The keys below floor (the first ones) become floor.
    void raiseTo(std::int64_t floor);

    std::vector<Block> blocks_;
    std::int64_t size_ = 0;
};

} // namespace merge
