/*
 * Keeps one digest for each block of a listed byte range, so bytes read later can be checked
 * against what was listed. Bytes are added in order at end_; full blocks go to digests_, while an
 * unfinished last block lives in open_. A continuation lets listing go on in a separate object,
 * whose pieces are then spliced back here. Checks clip a block to the listed range before
 * comparing.
 */
#include "BlockDigests.h"

#include <algorithm>

namespace lines {

namespace {

constexpr auto kBlock = static_cast<std::int64_t>(BlockDigests::kBlockSize);

const char* zeroBlock()
{
    static const std::vector<char> zeros(BlockDigests::kBlockSize, '\0');
    return zeros.data();
}

} // namespace

// first may lie inside a block; that block's digest then covers only the bytes from first on.
void BlockDigests::reset(std::int64_t first)
{
    first_ = end_ = first;
    digests_.clear();
    open_.reset();
}

void BlockDigests::add(const char* data, std::size_t size)
{
    while (size > 0) {
        // The end of the block that holds end_: 100 gives 65536, and 65536 gives 131072, since a
        // boundary belongs to the next block.
        const std::int64_t blockEnd = (end_ / kBlock + 1) * kBlock;
        const auto take =
            static_cast<std::size_t>(std::min<std::int64_t>(blockEnd - end_, static_cast<std::int64_t>(size)));
        // A whole block at once is digested in one call, the common case of a long listing.
        if (take == kBlockSize) {
            // A full-sized take means end_ was on a boundary, so open_ holds nothing that would be
            // skipped.
            digests_.push_back(platform::digest64(data, take));
        } else {
            open_.add(data, take);
            if (end_ + static_cast<std::int64_t>(take) == blockEnd) {
                digests_.push_back(open_.value());
                open_.reset();
            }
        }
        end_ += static_cast<std::int64_t>(take);
        data += take;
        size -= take;
    }
}

void BlockDigests::append(const char* data, std::size_t size)
{
    add(data, size);
}

void BlockDigests::appendZeros(std::int64_t size)
{
    static const std::uint64_t zeroDigest = platform::digest64(zeroBlock(), kBlockSize);
    while (size > 0) {
        // Whole zero blocks reuse one digest without hashing. From end_ 65000, 200000 zeros first
        // fill 536 bytes, then add three whole blocks, then leave 2856 in the open one.
        if (end_ % kBlock == 0 && size >= kBlock) {
            const std::int64_t whole = size / kBlock;
            digests_.insert(digests_.end(), static_cast<std::size_t>(whole), zeroDigest);
            end_ += whole * kBlock;
            size -= whole * kBlock;
            continue;
        }
        const std::int64_t take = std::min(size, (end_ / kBlock + 1) * kBlock - end_);
        add(zeroBlock(), static_cast<std::size_t>(take));
        size -= take;
    }
}

// Takes over the state of the open block but no finished digests, so the first block it completes
// is the one left open here.
BlockDigests BlockDigests::continuation() const
{
    BlockDigests next;
    next.first_ = next.end_ = end_;
    next.open_ = open_;
    return next;
}

// sent counts the digests already handed out and is moved on, so each call gives only the new
// ones, plus the current open state.
BlockDigests::Piece BlockDigests::piece(std::size_t& sent) const
{
    Piece p;
    p.digests.assign(digests_.begin() + static_cast<std::ptrdiff_t>(std::min(sent, digests_.size())), digests_.end());
    sent = digests_.size();
    p.open = open_;
    p.end = end_;
    return p;
}

bool BlockDigests::splice(const Piece& piece)
{
    // The blocks a continuation completes follow the open one here.
    const std::int64_t blocks = piece.end / kBlock - end_ / kBlock;
    // The digest count must fit the distance: from 70000 to 200000 is block 1 to block 3, so
    // exactly two. A piece that does not fit changes nothing.
    if (piece.end < end_ || blocks != static_cast<std::int64_t>(piece.digests.size()))
        return false;
    digests_.insert(digests_.end(), piece.digests.begin(), piece.digests.end());
    open_ = piece.open;
    end_ = piece.end;
    return true;
}

void BlockDigests::listedPart(std::int64_t index, std::int64_t& from, std::int64_t& to) const
{
    from = std::max(index * kBlock, first_);
    to = std::min((index + 1) * kBlock, end_);
    // A block outside the listed range becomes an empty part, not a negative one.
    if (to < from)
        to = from;
}

std::uint64_t BlockDigests::digestOf(std::int64_t index) const
{
    // digests_[0] is the block that holds first_, so the index is counted from there; past the
    // finished ones comes the open block.
    const std::int64_t complete = index - first_ / kBlock;
    if (complete < static_cast<std::int64_t>(digests_.size()))
        return digests_[static_cast<std::size_t>(complete)];
    return open_.value();
}

bool BlockDigests::matches(std::int64_t index, const char* bytes, std::size_t got) const
{
    return expected(index).heldBy(bytes, got);
}

BlockDigests::Expected BlockDigests::expected(std::int64_t index) const
{
    Expected e;
    e.index = index;
    listedPart(index, e.from, e.to);
    // The digest is looked up only for a non-empty part, which keeps the index within the listed
    // blocks.
    if (e.from < e.to)
        e.digest = digestOf(index);
    return e;
}

bool BlockDigests::Expected::heldBy(const char* bytes, std::size_t got) const
{
    // Nothing of this block was listed, so any bytes agree.
    if (from == to)
        return true;
    // bytes must begin at the block's start. For a listed part [100, 500) of block 0, got must be
    // at least 500 and the 400 bytes from 100 are compared; bytes after the part are ignored, so a
    // grown file still matches.
    const std::int64_t skip = from - index * kBlock;
    if (static_cast<std::int64_t>(got) < to - index * kBlock)
        return false;
    return platform::digest64(bytes + skip, static_cast<std::size_t>(to - from)) == digest;
}

} // namespace lines
