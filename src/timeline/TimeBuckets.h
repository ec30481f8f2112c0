#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace timeline {

// The widths a timeline's buckets take, in seconds: from a second up to a week and doubling past
// it. Each divides the next, so buckets merge into wider ones as a log's span grows.
std::int64_t widerBucket(std::int64_t seconds);

// The narrowest width over which wall-clock seconds [first, last] fill at most maxBuckets
// buckets, each aligned to a multiple of its width.
std::int64_t bucketWidthFor(std::int64_t firstWall, std::int64_t lastWall, int maxBuckets);

// Lines counted per time bucket and per class (the highlight rule that coloured them, 0 for
// none), with the first line counted in each bucket. Buckets are aligned on the local wall
// clock (a fixed offset from UTC, taken from the first time added), so hours and days start
// where the clock shows them; they widen as the times counted span more than kMaxBuckets.
// Its size is bounded by kMaxBuckets, whatever the number of lines.
class TimeBuckets {
public:
    static constexpr int kMaxBuckets = 240;

    // classes: how many kinds of line are told apart; offsetSeconds: local time's offset from
    // UTC, for the alignment.
    TimeBuckets() : TimeBuckets(1, 0) {}
    explicit TimeBuckets(int classes, std::int64_t offsetSeconds = 0);

    void add(std::int64_t micros, int kind, std::int64_t line);
    // Adds another count's buckets (of the same classes and offset) to these: both are widened to
    // the wider of their widths, or wider still where their joint span needs it, so the sum is
    // what counting all their lines at that width gives. Each of other's first lines is first
    // mapped by firstOf (to another numbering, -1 for none); a bucket's first line is the
    // smallest. Returns false, adding nothing, when the classes or offsets differ.
    bool merge(const TimeBuckets& other, const std::function<std::int64_t(std::int64_t)>& firstOf = {});
    // Widens the buckets to width, a width of widerBucket's ladder; a narrower one changes nothing.
    void widenTo(std::int64_t width);

    bool empty() const { return firstLines_.empty(); }
    int bucketCount() const { return static_cast<int>(firstLines_.size()); }
    int classes() const { return classes_; }
    std::int64_t widthSeconds() const { return width_; }
    std::int64_t offsetSeconds() const { return offset_; }
    // Where bucket b starts and ends (UTC microseconds); b may be bucketCount().
    std::int64_t startMicros(int bucket) const;
    std::int64_t count(int bucket, int kind) const { return counts_[index(bucket, kind)]; }
    std::int64_t total(int bucket) const;
    std::int64_t firstLine(int bucket) const { return firstLines_[static_cast<std::size_t>(bucket)]; }
    // The bucket of a time; -1 before the first, bucketCount() past the last.
    int bucketOf(std::int64_t micros) const;
    std::int64_t lineTotal() const;
    std::int64_t largestTotal() const;

    std::size_t memoryBytes() const
    {
        return sizeof *this + counts_.capacity() * sizeof(std::int64_t) + firstLines_.capacity() * sizeof(std::int64_t);
    }
    bool operator==(const TimeBuckets&) const = default;

private:
    std::size_t index(int bucket, int kind) const
    {
        return static_cast<std::size_t>(bucket) * static_cast<std::size_t>(classes_) + static_cast<std::size_t>(kind);
    }
    std::int64_t wallOf(std::int64_t micros) const;
    // Makes a bucket hold wall second wall, widening the buckets first where needed.
    void cover(std::int64_t wall);
    void widen(std::int64_t width);

    int classes_;
    std::int64_t offset_;
    std::int64_t width_ = 1;
    std::int64_t first_ = 0; // the bucket number (wall seconds / width) of bucket 0
    std::vector<std::int64_t> counts_;
    std::vector<std::int64_t> firstLines_;
};

} // namespace timeline
