#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace unpack {

// A place in a compressed file where unpacking can start afresh: the unpacked offset it
// gives, where its compressed input starts, and what a decoder needs there besides (for
// deflate the bits of the byte before in that are still to be read, and the 32 KiB of output
// before it that later data may refer back to).
struct RestartPoint {
    std::int64_t out = 0;
    std::int64_t in = 0;
    int bits = 0;
    int kind = 0; // what in starts: the format's decoder knows (a member header, a block)
    std::vector<unsigned char> window;
};

// The restart points found so far in one compressed file, shared by every reader of it (each
// on its thread), in order of out; and its unpacked size once a reader has reached the end.
class RestartPoints {
public:
    // Restart points with a window cost their 32 KiB every kWindowSpan bytes of output, those
    // without one are kept kBareSpan apart: far under 8 MB a GB of unpacked text either way.
    static constexpr std::int64_t kWindowSpan = 5 * 1024 * 1024;
    static constexpr std::int64_t kBareSpan = 1024 * 1024;

    RestartPoints();
    // A point a reader passed: kept when it lies far enough past the last one.
    void offer(RestartPoint point);
    // Whether a point at out would be kept (so that one is made only then).
    bool wants(std::int64_t out, bool withWindow) const;
    // The last point at or before out.
    RestartPoint before(std::int64_t out) const;
    void reachedEnd(std::int64_t size);
    std::optional<std::int64_t> size() const;
    // Where the unpacked stream is known to reach: the farthest any reader got.
    std::int64_t known() const;
    void reached(std::int64_t out);
    std::size_t memoryBytes() const;
    std::size_t count() const;

private:
    mutable std::mutex mutex_;
    std::vector<RestartPoint> points_;
    std::optional<std::int64_t> size_;
    std::int64_t known_ = 0;
};

} // namespace unpack
