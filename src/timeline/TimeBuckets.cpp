/*
 * Counts lines by time and class in two flat arrays: counts_ holds classes_ entries a bucket,
 * firstLines_ one. Buckets are numbered by wall second divided by width, and first_ is the number
 * of the one at index 0, so growing at the front inserts entries and lowers first_. add() calls
 * cover() for a time outside the buckets; merge() brings both sides to one width, extends the
 * range and then adds. The two arrays must be resized together, since the bucket count is read
 * from firstLines_.
 */
#include "TimeBuckets.h"

#include <algorithm>

namespace timeline {

namespace {

constexpr std::int64_t kLadder[] = {1, 5, 10, 30, 60, 300, 600, 1800, 3600, 7200, 21600, 43200, 86400, 604800};

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    // C++ division rounds towards zero, which would put seconds -4 to 4 in one bucket of width 5;
    // rounding down puts -1 in bucket -1.
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

std::int64_t widerBucket(std::int64_t seconds)
{
    for (std::int64_t w : kLadder)
        if (w > seconds)
            return w;
    return seconds * 2;
}

std::int64_t bucketWidthFor(std::int64_t firstWall, std::int64_t lastWall, int maxBuckets)
{
    // Seconds 0 to 299 with at most 240 buckets: width 1 needs 300, width 5 needs 60, so 5 is
    // returned. Alignment can cost a bucket more than the span alone suggests, which is why bucket
    // numbers are compared.
    std::int64_t w = 1;
    while (floorDiv(lastWall, w) - floorDiv(firstWall, w) + 1 > maxBuckets)
        w = widerBucket(w);
    return w;
}

TimeBuckets::TimeBuckets(int classes, std::int64_t offsetSeconds) : classes_(std::max(1, classes)), offset_(offsetSeconds)
{
}

std::int64_t TimeBuckets::wallOf(std::int64_t micros) const
{
    return floorDiv(micros, 1'000'000) + offset_;
}

std::int64_t TimeBuckets::startMicros(int bucket) const
{
    // Undoes wallOf(): with first_ 61, width 60 and offset 3600, bucket 0 starts at wall second
    // 3660, which is 60 seconds UTC.
    return ((first_ + bucket) * width_ - offset_) * 1'000'000;
}

int TimeBuckets::bucketOf(std::int64_t micros) const
{
    // Clamped while still 64 bits wide, as a time far from the buckets could give a number that
    // does not fit an int.
    const std::int64_t k = floorDiv(wallOf(micros), width_) - first_;
    return static_cast<int>(std::clamp<std::int64_t>(k, -1, bucketCount()));
}

std::int64_t TimeBuckets::total(int bucket) const
{
    std::int64_t sum = 0;
    for (int c = 0; c < classes_; ++c)
        sum += count(bucket, c);
    return sum;
}

std::int64_t TimeBuckets::lineTotal() const
{
    std::int64_t sum = 0;
    for (std::int64_t c : counts_)
        sum += c;
    return sum;
}

std::int64_t TimeBuckets::largestTotal() const
{
    std::int64_t most = 0;
    for (int b = 0; b < bucketCount(); ++b)
        most = std::max(most, total(b));
    return most;
}

void TimeBuckets::widen(std::int64_t width)
{
    // Buckets 7 to 11 of width 1 become buckets 1 and 2 of width 5: 7 to 9 go into the first, 10
    // and 11 into the second. The new width must be a multiple of the old one, or an old bucket
    // would straddle two new ones and its counts could not be divided.
    const std::int64_t lo = floorDiv(first_ * width_, width);
    const std::int64_t hi = floorDiv((first_ + bucketCount() - 1) * width_, width);
    std::vector<std::int64_t> counts(static_cast<std::size_t>((hi - lo + 1) * classes_), 0);
    std::vector<std::int64_t> firstLines(static_cast<std::size_t>(hi - lo + 1), -1);
    for (int b = 0; b < bucketCount(); ++b) {
        const auto to = static_cast<std::size_t>(floorDiv((first_ + b) * width_, width) - lo);
        for (int c = 0; c < classes_; ++c)
            counts[to * static_cast<std::size_t>(classes_) + static_cast<std::size_t>(c)] += count(b, c);
        const std::int64_t f = firstLine(b);
        if (f >= 0 && (firstLines[to] < 0 || f < firstLines[to]))
            firstLines[to] = f;
    }
    width_ = width;
    first_ = lo;
    counts_ = std::move(counts);
    firstLines_ = std::move(firstLines);
}

void TimeBuckets::widenTo(std::int64_t width)
{
    if (width <= width_)
        return;
    if (empty())
        width_ = width;
    else
        widen(width);
}

bool TimeBuckets::merge(const TimeBuckets& other, const std::function<std::int64_t(std::int64_t)>& firstOf)
{
    if (other.classes_ != classes_ || other.offset_ != offset_)
        return false;
    if (other.empty())
        return true;
    // The wall seconds both cover, at their own widths, fix the width of the sum.
    std::int64_t lo = other.first_ * other.width_;
    // The last second inside the last bucket, not the start of the one after, which could ask for
    // a bucket too many.
    std::int64_t hi = (other.first_ + other.bucketCount()) * other.width_ - 1;
    std::int64_t width = other.width_;
    if (!empty()) {
        lo = std::min(lo, first_ * width_);
        hi = std::max(hi, (first_ + bucketCount()) * width_ - 1);
        width = std::max(width, width_);
    }
    width = std::max(width, bucketWidthFor(lo, hi, kMaxBuckets));
    TimeBuckets part = other;
    // Mapped before widening: the mapping may change the order of lines, and widening keeps only
    // the smallest of those it joins.
    if (firstOf)
        for (std::int64_t& f : part.firstLines_)
            if (f >= 0)
                f = firstOf(f);
    part.widenTo(width);
    if (empty()) {
        *this = std::move(part);
        return true;
    }
    widenTo(width);
    // Both sides have the same width by now, so their bucket numbers compare directly.
    if (part.first_ < first_) {
        const auto more = static_cast<std::size_t>(first_ - part.first_);
        firstLines_.insert(firstLines_.begin(), more, -1);
        counts_.insert(counts_.begin(), more * static_cast<std::size_t>(classes_), 0);
        first_ = part.first_;
    }
    if (part.first_ + part.bucketCount() > first_ + bucketCount()) {
        firstLines_.resize(static_cast<std::size_t>(part.first_ + part.bucketCount() - first_), -1);
        counts_.resize(firstLines_.size() * static_cast<std::size_t>(classes_), 0);
    }
    for (int b = 0; b < part.bucketCount(); ++b) {
        const int to = static_cast<int>(part.first_ + b - first_);
        for (int c = 0; c < classes_; ++c)
            counts_[index(to, c)] += part.count(b, c);
        const std::int64_t f = part.firstLine(b);
        std::int64_t& mine = firstLines_[static_cast<std::size_t>(to)];
        if (f >= 0 && (mine < 0 || f < mine))
            mine = f;
    }
    return true;
}

void TimeBuckets::cover(std::int64_t wall)
{
    // The wall seconds counted so far and this one fix the width.
    std::int64_t lo = wall;
    std::int64_t hi = wall;
    if (!empty()) {
        // The times themselves are not kept, so the existing buckets count with their whole span.
        lo = std::min(lo, first_ * width_);
        hi = std::max(hi, (first_ + bucketCount()) * width_ - 1);
    }
    const std::int64_t width = bucketWidthFor(lo, hi, kMaxBuckets);
    if (!empty() && width != width_)
        widen(width);
    width_ = width;
    const std::int64_t klo = floorDiv(lo, width);
    const std::int64_t khi = floorDiv(hi, width);
    if (empty()) {
        first_ = klo;
        firstLines_.assign(static_cast<std::size_t>(khi - klo + 1), -1);
        counts_.assign(firstLines_.size() * static_cast<std::size_t>(classes_), 0);
        return;
    }
    if (klo < first_) {
        const auto more = static_cast<std::size_t>(first_ - klo);
        firstLines_.insert(firstLines_.begin(), more, -1);
        counts_.insert(counts_.begin(), more * static_cast<std::size_t>(classes_), 0);
        first_ = klo;
    }
    if (khi >= first_ + bucketCount()) {
        firstLines_.resize(static_cast<std::size_t>(khi - first_ + 1), -1);
        counts_.resize(firstLines_.size() * static_cast<std::size_t>(classes_), 0);
    }
}

void TimeBuckets::add(std::int64_t micros, int kind, std::int64_t line)
{
    // A kind out of range is counted in the nearest class, so index() stays within the bucket.
    kind = std::clamp(kind, 0, classes_ - 1);
    const std::int64_t wall = wallOf(micros);
    std::int64_t k = floorDiv(wall, width_);
    if (empty() || k < first_ || k >= first_ + bucketCount()) {
        cover(wall);
        // cover() may have changed the width, and with it the number of the bucket.
        k = floorDiv(wall, width_);
    }
    const int b = static_cast<int>(k - first_);
    ++counts_[index(b, kind)];
    std::int64_t& f = firstLines_[static_cast<std::size_t>(b)];
    // Lines need not come in order; the smallest number wins, and -1 marks a bucket with none yet.
    if (f < 0 || line < f)
        f = line;
}

} // namespace timeline
