#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// A fast 64-bit digest (XXH3, using the widest vector unit the CPU has): tells whether bytes
// are still the ones that were seen, at memory speed. Not for secrets.
std::uint64_t digest64(const void* data, std::size_t size);

// The same digest over bytes given in pieces: equal to digest64() of the pieces joined.
class StreamingDigest {
public:
    StreamingDigest();
    ~StreamingDigest();
    // A copy goes on from the same bytes (a listing carried on by a worker takes the open
    // block's digest along).
    StreamingDigest(const StreamingDigest& other);
    StreamingDigest& operator=(const StreamingDigest& other);

    void reset();
    void add(const void* data, std::size_t size);
    // The digest of what was added since reset(); adding may go on afterwards.
    std::uint64_t value() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
