/*
 * Wraps xxHash's XXH3 as a one-call digest and as a streaming one whose state lives on the heap,
 * out of the header's sight. Since copying is declared and moving is not, a StreamingDigest never
 * gives its state away.
 */
#include "Digest.h"

#define XXH_STATIC_LINKING_ONLY // for XXH3_state_t, kept inside this file
#include <xxhash.h>
#if defined(__x86_64__) || defined(__i386__)
#include <xxh_x86dispatch.h> // picks SSE2, AVX2 or AVX-512 at run time
#endif

namespace platform {

struct StreamingDigest::State {
    XXH3_state_t xxh;
};

std::uint64_t digest64(const void* data, std::size_t size)
{
    return XXH3_64bits(data, size);
}

StreamingDigest::StreamingDigest() : state_(std::make_unique<State>())
{
    // A fresh XXH3 state must be reset before the first update.
    reset();
}

StreamingDigest::~StreamingDigest() = default;

StreamingDigest::StreamingDigest(const StreamingDigest& other) : state_(std::make_unique<State>())
{
    XXH3_copyState(&state_->xxh, &other.state_->xxh);
}

StreamingDigest& StreamingDigest::operator=(const StreamingDigest& other)
{
    // Both objects already own a state, so only its contents are copied.
    if (this != &other)
        XXH3_copyState(&state_->xxh, &other.state_->xxh);
    return *this;
}

void StreamingDigest::reset()
{
    XXH3_64bits_reset(&state_->xxh);
}

void StreamingDigest::add(const void* data, std::size_t size)
{
    XXH3_64bits_update(&state_->xxh, data, size);
}

std::uint64_t StreamingDigest::value() const
{
    return XXH3_64bits_digest(&state_->xxh);
}

} // namespace platform
