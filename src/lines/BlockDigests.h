#pragma once
#include "platform/Digest.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lines {

// A digest of every 64 KiB block of the listed byte range [first, end), taken as the bytes are
// listed, so that bytes read again later (to paint or copy them) can be proven to be the bytes
// that were listed. Block i covers file offsets [i * kBlockSize, (i + 1) * kBlockSize) clipped
// to [first, end); the last block may still be growing. 8 bytes a block: 140 KB for 1.1 GB.
class BlockDigests {
public:
    static constexpr std::size_t kBlockSize = 64 * 1024;

    void reset(std::int64_t first);
    // The size bytes that follow end().
    void append(const char* data, std::size_t size);
    // size NUL bytes that follow end() (a hole of a sparse file), without reading them.
    void appendZeros(std::int64_t size);

    std::int64_t first() const { return first_; }
    std::int64_t end() const { return end_; }

    // The listed part of block `index`, as file offsets [from, to); empty if none is listed.
    void listedPart(std::int64_t index, std::int64_t& from, std::int64_t& to) const;
    // Whether bytes, read from the file at the block's start (got of them), hold exactly what
    // was listed of that block. Fewer bytes than were listed (a truncated file) do not.
    bool matches(std::int64_t index, const char* bytes, std::size_t got) const;

    // What block `index` must hold, taken at one moment, so that bytes read later (while the
    // listing goes on appending) are compared with the digest of the same listed part.
    struct Expected {
        std::int64_t index = 0;
        std::int64_t from = 0; // listed part, as file offsets
        std::int64_t to = 0;
        std::uint64_t digest = 0;
        // Whether bytes read from the block's start (got of them) hold the listed part.
        bool heldBy(const char* bytes, std::size_t got) const;
    };
    Expected expected(std::int64_t index) const;

    // A listing carried on elsewhere (a worker) digests into a continuation of these digests,
    // made at their end, and hands back in pieces the blocks it completed and its open block's
    // digest so far, each spliced in here.
    struct Piece {
        std::vector<std::uint64_t> digests; // blocks completed since the piece before
        platform::StreamingDigest open;
        std::int64_t end = 0;
    };
    BlockDigests continuation() const;
    // What this continuation added after its first `sent` blocks; moves sent past them.
    Piece piece(std::size_t& sent) const;
    // False (and nothing changed) when the piece does not continue these digests.
    bool splice(const Piece& piece);

    std::size_t memoryBytes() const { return digests_.capacity() * sizeof(std::uint64_t); }

private:
    std::uint64_t digestOf(std::int64_t index) const;
    void add(const char* data, std::size_t size);

    std::int64_t first_ = 0;
    std::int64_t end_ = 0;
    std::vector<std::uint64_t> digests_; // complete blocks, from the block that holds first_
    platform::StreamingDigest open_;     // the block at end_, still being filled
};

} // namespace lines
