/*
 * Keeps an ordered list of places to restart unpacking, with every access under one mutex because
 * readers on several threads share it. A reader asks wants before it builds a point and then
 * passes the point to offer, which tests the spacing again because another reader may have added
 * one in between. Lookups return copies, since the vector may move its elements as it grows.
 */
#include "RestartPoints.h"

#include <algorithm>

namespace unpack {

RestartPoints::RestartPoints()
{
    // Keeps the list from ever being empty, which back() and prev() below rely on.
    points_.emplace_back(); // the start of the file
}

bool RestartPoints::wants(std::int64_t out, bool withWindow) const
{
    const std::lock_guard lock(mutex_);
    return out >= points_.back().out + (withWindow ? kWindowSpan : kBareSpan);
}

void RestartPoints::offer(RestartPoint point)
{
    const std::lock_guard lock(mutex_);
    if (point.out < points_.back().out + (point.window.empty() ? kBareSpan : kWindowSpan))
        return;
    point.window.shrink_to_fit();
    points_.push_back(std::move(point));
}

RestartPoint RestartPoints::before(std::int64_t out) const
{
    const std::lock_guard lock(mutex_);
    auto it = std::upper_bound(points_.begin(), points_.end(), out,
                               [](std::int64_t value, const RestartPoint& p) { return value < p.out; });
    // With points at 0 and 2000000, an out of 2000000 gives the second and 1999999 the first. A
    // negative out would have no point before it.
    return *std::prev(it);
}

void RestartPoints::reachedEnd(std::int64_t size)
{
    const std::lock_guard lock(mutex_);
    size_ = size;
    known_ = std::max(known_, size);
}

std::optional<std::int64_t> RestartPoints::size() const
{
    const std::lock_guard lock(mutex_);
    return size_;
}

std::int64_t RestartPoints::known() const
{
    const std::lock_guard lock(mutex_);
    return known_;
}

void RestartPoints::reached(std::int64_t out)
{
    const std::lock_guard lock(mutex_);
    known_ = std::max(known_, out);
}

std::size_t RestartPoints::memoryBytes() const
{
    const std::lock_guard lock(mutex_);
    std::size_t bytes = points_.capacity() * sizeof(RestartPoint);
    for (const RestartPoint& p : points_)
        bytes += p.window.capacity();
    return bytes;
}

std::size_t RestartPoints::count() const
{
    const std::lock_guard lock(mutex_);
    return points_.size();
}

} // namespace unpack
