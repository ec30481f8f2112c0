#include "ReadAhead.h"

#include "platform/FileAccess.h"

#include <algorithm>

namespace lines {

ReadAhead::ReadAhead(const platform::ReadOnlyFile& file, std::int64_t to, std::size_t block)
    : file_(file.duplicate()), to_(to), block_(std::max<std::size_t>(1, block))
{
    thread_ = std::thread([this] { run(); });
}

ReadAhead::~ReadAhead()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::size_t ReadAhead::wanted(std::int64_t offset) const
{
    return static_cast<std::size_t>(std::clamp<std::int64_t>(to_ - offset, 0, static_cast<std::int64_t>(block_)));
}

void ReadAhead::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // A block is free unless every one is read or held by the owner.
        changed_.wait(lock, [this] {
            return stopped_ || (next_ >= 0 && ready_ + (holding_ ? 1 : 0) < kBlocks);
        });
        if (stopped_)
            return;
        const std::size_t slot = (first_ + ready_) % kBlocks;
        const std::int64_t offset = next_;
        const std::uint64_t epoch = epoch_;
        const std::size_t n = wanted(offset);
        Block& b = blocks_[slot];
        lock.unlock();
        // The slot is neither handed out nor held: it is this thread's while it reads.
        b.bytes.resize(n);
        b.offset = offset;
        b.error = nullptr;
        try {
            b.got = n == 0 ? 0 : file_->readAt(offset, b.bytes.data(), n);
        } catch (...) {
            b.got = 0;
            b.error = std::current_exception();
        }
        lock.lock();
        if (epoch != epoch_)
            continue; // asked to start over elsewhere meanwhile: this read is of no use
        ++ready_;
        // After a short read, an error or the end, the owner decides what comes next.
        next_ = b.error || b.got < n || n == 0 ? -1 : offset + static_cast<std::int64_t>(b.got);
        changed_.notify_all();
    }
}

const char* ReadAhead::read(std::int64_t offset, std::size_t& got)
{
    std::unique_lock<std::mutex> lock(mutex_);
    holding_ = false;
    if (!(ready_ > 0 && blocks_[first_].offset == offset) && !(ready_ == 0 && next_ == offset)) {
        // Not what was read ahead: start over at offset.
        ++epoch_;
        first_ = (first_ + ready_) % kBlocks;
        ready_ = 0;
        next_ = offset;
    }
    changed_.notify_all();
    changed_.wait(lock, [this] { return ready_ > 0; });
    Block& b = blocks_[first_];
    first_ = (first_ + 1) % kBlocks;
    --ready_;
    holding_ = true;
    changed_.notify_all();
    lock.unlock();
    if (b.error)
        std::rethrow_exception(b.error);
    got = b.got;
    return b.bytes.data();
}

} // namespace lines
