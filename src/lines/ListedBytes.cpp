#include "ListedBytes.h"

#include <algorithm>
#include <cstring>

namespace lines {

namespace {
constexpr auto kBlock = static_cast<std::int64_t>(ListedBytes::kBlockSize);
}

ListedBytes::ListedBytes(std::shared_ptr<const platform::ReadOnlyFile> file, std::int64_t first)
    : first_(first), file_(std::move(file))
{
    digests_.reset(first);
}

void ListedBytes::append(const char* data, std::size_t size)
{
    const std::lock_guard lock(mutex_);
    digests_.append(data, size);
}

void ListedBytes::appendZeros(std::int64_t size)
{
    const std::lock_guard lock(mutex_);
    digests_.appendZeros(size);
}

std::int64_t ListedBytes::end() const
{
    const std::lock_guard lock(mutex_);
    return digests_.end();
}

std::size_t ListedBytes::digestBytes() const
{
    const std::lock_guard lock(mutex_);
    return digests_.memoryBytes() + where_.capacity();
}

bool ListedBytes::tailIntact() const
{
    BlockDigests::Expected e;
    {
        const std::lock_guard lock(mutex_);
        if (digests_.end() == first_)
            return true;
        e = digests_.expected((digests_.end() - 1) / kBlock);
    }
    std::vector<char> bytes(static_cast<std::size_t>(e.to - e.index * kBlock));
    const std::size_t got = file_->readAt(e.index * kBlock, bytes.data(), bytes.size());
    return e.heldBy(bytes.data(), got);
}

ListedBytes::Where ListedBytes::where(std::int64_t index) const
{
    const auto i = static_cast<std::size_t>(index - first_ / kBlock);
    return i < where_.size() ? where_[i] : Where::File;
}

bool ListedBytes::markMoved(std::int64_t index)
{
    const auto i = static_cast<std::size_t>(index - first_ / kBlock);
    if (i >= where_.size())
        where_.resize(i + 1, Where::File);
    if (where_[i] != Where::File)
        return false;
    where_[i] = Where::Gone;
    moved_.store(true, std::memory_order_release);
    gone_.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

ListedBytes::Reader::Reader(std::shared_ptr<ListedBytes> bytes) : bytes_(std::move(bytes))
{
    if (bytes_ && bytes_->file_)
        file_ = bytes_->file_->duplicate();
}

bool ListedBytes::Reader::settle(const BlockDigests::Expected& expected, char* out, std::size_t got)
{
    if (expected.from == expected.to)
        return true;
    {
        const std::lock_guard lock(bytes_->mutex_);
        if (bytes_->where(expected.index) == Where::Gone) {
            missedUpTo_ = expected.to;
            return false;
        }
    }
    if (expected.heldBy(out, got))
        return true;
    {
        const std::lock_guard lock(bytes_->mutex_);
        if (bytes_->markMoved(expected.index))
            ++goneFound_;
    }
    foundMoved_ = true;
    missedUpTo_ = expected.to;
    return false;
}

std::size_t ListedBytes::Reader::readAligned(std::int64_t offset, std::size_t n, char* buffer, std::size_t& skip)
{
    skip = 0;
    if (!file_ || n == 0)
        return 0;
    const std::int64_t start = offset / kBlock * kBlock;
    skip = static_cast<std::size_t>(offset - start);
    std::vector<BlockDigests::Expected> blocks;
    {
        const std::lock_guard lock(bytes_->mutex_);
        const std::int64_t stop = std::min(offset + static_cast<std::int64_t>(n), bytes_->digests_.end());
        for (std::int64_t b = start / kBlock; b * kBlock < stop; ++b)
            blocks.push_back(bytes_->digests_.expected(b));
    }
    if (blocks.empty() || offset < bytes_->first_)
        return 0;
    const std::int64_t readTo = blocks.back().to;
    const std::size_t got = file_->readAt(start, buffer, static_cast<std::size_t>(readTo - start));
    for (const BlockDigests::Expected& e : blocks) {
        const std::int64_t at = e.index * kBlock - start;
        const std::size_t left = got > static_cast<std::size_t>(at) ? got - static_cast<std::size_t>(at) : 0;
        if (!settle(e, buffer + at, left))
            return static_cast<std::size_t>(std::max<std::int64_t>(0, e.index * kBlock - offset));
    }
    return static_cast<std::size_t>(readTo - offset);
}

bool ListedBytes::Reader::block(std::int64_t index, std::vector<char>& bytes)
{
    bytes.resize(2 * kBlockSize + 1);
    std::size_t skip = 0;
    const std::int64_t at = std::max(index * kBlock, bytes_ ? bytes_->first_ : 0);
    const std::size_t got = readAligned(at, 1, bytes.data(), skip);
    if (got == 0) {
        bytes.clear();
        return false;
    }
    bytes.resize(skip + got);
    return true;
}

std::size_t ListedBytes::Reader::read(std::int64_t offset, char* buffer, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        const std::size_t want = std::min(n - done, kBlockSize);
        scratch_.resize(want + 2 * kBlockSize);
        std::size_t skip = 0;
        const std::size_t got = readAligned(offset + static_cast<std::int64_t>(done), want, scratch_.data(), skip);
        const std::size_t take = std::min(got, want);
        std::memcpy(buffer + done, scratch_.data() + skip, take);
        done += take;
        if (take < want)
            break;
    }
    return done;
}

} // namespace lines
