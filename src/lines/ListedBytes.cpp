/*
 * Gives back the bytes of a file as they were when listed, even after the file was replaced or
 * cut. Appending records a digest for each block and keeps the latest bytes in memory, up to a
 * limit. A Reader checks what it reads from the file block by block against the digests; a block
 * that fails is looked for in a rotated copy, found by a background thread, then among the kept
 * bytes, and is otherwise marked gone. One mutex guards the digests, kept blocks, block marks and
 * the copy, which readers share; file reads and the search for a copy run outside it.
 */
#include "ListedBytes.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include "RotatedCopy.h"

namespace lines {

namespace {
// Signed, so that offsets, which are signed, can be divided and subtracted without turning into
// unsigned arithmetic.
constexpr auto kBlock = static_cast<std::int64_t>(ListedBytes::kBlockSize);
}

ListedBytes::ListedBytes(std::shared_ptr<const platform::ReadOnlyFile> file, std::int64_t first, std::size_t kept)
    : first_(first), file_(std::move(file)), keptLimit_(kept)
{
    digests_.reset(first);
    keepFrom_ = first;
    keptFirst_ = first / kBlock;
}

// Sets where keeping starts when the listing is expected to end at `to`, so that bytes soon to be
// dropped are never copied. Were blocks 100 bytes, with a limit of 250 and an end of 1000, 750
// rounds down to 700. A listing shorter than the limit is kept from first_ on.
void ListedBytes::expectEnd(std::int64_t to)
{
    const std::lock_guard lock(mutex_);
    keepFrom_ = std::max(first_, (to - static_cast<std::int64_t>(keptLimit_)) / kBlock * kBlock);
}

// Adds bytes to the kept blocks. They must come in file order, since each block is filled by
// appending at its back and holds no offsets of its own.
void ListedBytes::keep(std::int64_t at, const char* data, std::size_t size)
{
    // Called with the lock held.
    const std::int64_t skip = std::min<std::int64_t>(static_cast<std::int64_t>(size), std::max<std::int64_t>(0, keepFrom_ - at));
    at += skip;
    data += skip;
    size -= static_cast<std::size_t>(skip);
    if (size == 0 || keptLimit_ == 0)
        return;
    // Bytes for a block beyond the next one leave a gap, and the kept blocks must be consecutive
    // for keptFirst_ to number them.
    if (!kept_.empty() && at / kBlock > keptFirst_ + static_cast<std::int64_t>(kept_.size())) {
        kept_.clear(); // what was kept is no longer among the last
        keptSize_ = 0;
    }
    if (kept_.empty())
        keptFirst_ = at / kBlock;
    while (size > 0) {
        const std::int64_t index = at / kBlock;
        while (keptFirst_ + static_cast<std::int64_t>(kept_.size()) <= index)
            kept_.emplace_back();
        std::vector<char>& block = kept_[static_cast<std::size_t>(index - keptFirst_)];
        const auto take = static_cast<std::size_t>(std::min<std::int64_t>((index + 1) * kBlock - at, static_cast<std::int64_t>(size)));
        block.insert(block.end(), data, data + take);
        keptSize_ += take;
        at += static_cast<std::int64_t>(take);
        data += take;
        size -= take;
    }
    // `at` is now the end of the bytes just added. As only whole blocks go, the kept bytes can
    // exceed the limit by less than one block.
    dropKeptBefore(at - static_cast<std::int64_t>(keptLimit_));
}

void ListedBytes::dropKeptBefore(std::int64_t offset)
{
    // A block that reaches past offset stays whole, so a front block is never cut in part.
    while (!kept_.empty() && (keptFirst_ + 1) * kBlock <= offset) {
        keptSize_ -= kept_.front().size();
        kept_.pop_front();
        ++keptFirst_;
    }
}

void ListedBytes::append(const char* data, std::size_t size)
{
    const std::lock_guard lock(mutex_);
    // Must come before the digests take the bytes, because digests_.end() is still the offset
    // where data starts.
    keep(digests_.end(), data, size);
    digests_.append(data, size);
}

BlockDigests ListedBytes::continuation() const
{
    const std::lock_guard lock(mutex_);
    return digests_.continuation();
}

std::int64_t ListedBytes::keepFrom() const
{
    const std::lock_guard lock(mutex_);
    // With nothing to keep, no offset reaches this value, so a caller comparing against it keeps
    // no bytes.
    return keptLimit_ == 0 ? INT64_MAX : keepFrom_;
}

bool ListedBytes::splice(const BlockDigests::Piece& digests, std::int64_t keptAt, const std::vector<char>& kept)
{
    const std::lock_guard lock(mutex_);
    const std::int64_t end = digests_.end();
    // Kept bytes must lie within the piece and reach exactly to its end; a gap at the back would
    // put the next appended bytes at the wrong place in their block.
    if (!kept.empty() && (keptAt < end || keptAt + static_cast<std::int64_t>(kept.size()) != digests.end))
        return false;
    if (!digests_.splice(digests))
        return false;
    // Done only after the digests accepted the piece, so a refused piece leaves the kept bytes as
    // they were.
    if (!kept.empty())
        keep(keptAt, kept.data(), kept.size());
    return true;
}

void ListedBytes::appendZeros(std::int64_t size)
{
    const std::lock_guard lock(mutex_);
    // A hole is only digested, but for what of it is to be kept.
    const std::int64_t before = std::clamp<std::int64_t>(keepFrom_ - digests_.end(), 0, size);
    // With the end at 100, keepFrom_ at 250 and a hole of 400, 150 bytes are only digested here
    // and the other 250 go through the loop below.
    digests_.appendZeros(before);
    static const std::vector<char> zeros(kBlockSize, '\0');
    for (std::int64_t left = size - before; left > 0;) {
        const auto take = static_cast<std::size_t>(std::min<std::int64_t>(left, kBlock));
        keep(digests_.end(), zeros.data(), take);
        digests_.appendZeros(static_cast<std::int64_t>(take));
        left -= static_cast<std::int64_t>(take);
    }
}

// Called with the lock held. Copies block e from the kept bytes, or returns false when they do not
// cover all of it.
bool ListedBytes::fromKept(const BlockDigests::Expected& e, char* out) const
{
    const std::int64_t i = e.index - keptFirst_;
    if (i < 0 || i >= static_cast<std::int64_t>(kept_.size()))
        return false;
    const std::vector<char>& block = kept_[static_cast<std::size_t>(i)];
    // The block containing first_ is kept from first_, not from its boundary.
    const std::int64_t from = std::max(e.index * kBlock, first_);
    if (from > e.from || from + static_cast<std::int64_t>(block.size()) < e.to)
        return false;
    // out stands for the block from its boundary on. With blocks of 100 bytes and first_ at 30,
    // block 0 puts its 70 bytes at out + 30.
    std::memcpy(out + (e.from - e.index * kBlock), block.data() + (e.from - from), static_cast<std::size_t>(e.to - e.from));
    return true;
}

std::size_t ListedBytes::keptBytes() const
{
    const std::lock_guard lock(mutex_);
    return keptSize_;
}

std::string ListedBytes::copyPath() const
{
    const std::lock_guard lock(mutex_);
    return copy_ ? copy_->path() : std::string();
}

platform::FileIdentity ListedBytes::copyIdentity() const
{
    const std::lock_guard lock(mutex_);
    return copy_ ? copy_->identity() : platform::FileIdentity{};
}

ListedBytes::~ListedBytes()
{
    // The search thread uses this object's members, and destroying a joinable std::thread would
    // end the program.
    if (look_.joinable())
        look_.join();
}

// Starts a background search for a rotated copy. True means one is running, so the answer is still
// open; false means a copy is already held or the last search began less than a second ago.
bool ListedBytes::startLook(const BlockDigests::Expected& expected)
{
    // Called with the lock held.
    const auto now = std::chrono::steady_clock::now();
    if (looking_)
        return true;
    if (copy_ || (looked_ && now - lastLook_ < std::chrono::seconds(1)))
        return false;
    looked_ = true;
    lastLook_ = now;
    looking_ = true;
    // Joining under the lock cannot deadlock: looking_ was seen false, so that thread has already
    // released the mutex for the last time. Assigning to a still joinable thread would end the
    // program.
    if (look_.joinable())
        look_.join(); // the search before, which has ended
    // The block asked for, and the first and last listed ones, are what a copy must hold.
    std::vector<BlockDigests::Expected> blocks{expected, digests_.expected(first_ / kBlock),
                                               digests_.expected((digests_.end() - 1) / kBlock)};
    // Path, identity and blocks are captured by value, so the search itself needs no lock and
    // readers go on meanwhile.
    look_ = std::thread([this, path = file_->path(), listed = file_->identity(), blocks = std::move(blocks)] {
        std::shared_ptr<const platform::ReadOnlyFile> copy = findRotatedCopy(path, listed, blocks);
        const std::lock_guard lock(mutex_);
        if (copy && !copy_)
            copy_ = std::move(copy);
        // Cleared under the lock together with setting copy_, so a waiter in rescue sees both at
        // once and cannot miss the wakeup.
        looking_ = false;
        looks_.fetch_add(1, std::memory_order_acq_rel);
        lookDone_.notify_all();
    });
    return true;
}

bool ListedBytes::lookingForCopy() const
{
    const std::lock_guard lock(mutex_);
    return looking_;
}

std::int64_t ListedBytes::end() const
{
    const std::lock_guard lock(mutex_);
    return digests_.end();
}

std::optional<std::uint64_t> ListedBytes::wholeBlockDigest(std::int64_t index) const
{
    const std::lock_guard lock(mutex_);
    const BlockDigests::Expected e = digests_.expected(index);
    // A block cut short by first_ or by the end of the listing has no whole digest. With blocks of
    // 100 bytes and first_ at 30, block 0 starts at 30 and gives none.
    if (e.from != index * kBlock || e.to != e.from + kBlock)
        return std::nullopt;
    return e.digest;
}

std::size_t ListedBytes::digestBytes() const
{
    const std::lock_guard lock(mutex_);
    return digests_.memoryBytes() + where_.capacity();
}

// Tells whether the file still holds the last listed block, by reading that block alone. An empty
// listing counts as intact.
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

// Called with the lock held. where_ grows only when a block is marked, so an index past its end
// means the block is still taken to be in the file.
ListedBytes::Where ListedBytes::where(std::int64_t index) const
{
    const auto i = static_cast<std::size_t>(index - first_ / kBlock);
    return i < where_.size() ? where_[i] : Where::File;
}

void ListedBytes::markMoved(std::int64_t index)
{
    const auto i = static_cast<std::size_t>(index - first_ / kBlock);
    if (i >= where_.size())
        where_.resize(i + 1, Where::File);
    // A block already marked gone stays gone.
    if (where_[i] == Where::File)
        where_[i] = Where::Moved;
    moved_.store(true, std::memory_order_release);
}

// True only for the call that first marks the block, so settle counts it once even when several
// readers miss it.
bool ListedBytes::markGone(std::int64_t index)
{
    const auto i = static_cast<std::size_t>(index - first_ / kBlock);
    if (i >= where_.size())
        where_.resize(i + 1, Where::File);
    if (where_[i] == Where::Gone)
        return false;
    where_[i] = Where::Gone;
    moved_.store(true, std::memory_order_release);
    gone_.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

ListedBytes::Reader::Reader(std::shared_ptr<ListedBytes> bytes, bool waitsForCopy)
    : bytes_(std::move(bytes)), waitsForCopy_(waitsForCopy)
{
    // Without a file, file_ stays empty, and readAligned and mapped return nothing before they
    // touch bytes_.
    if (bytes_ && bytes_->file_)
        file_ = bytes_->file_->duplicate();
}

// Makes out hold the listed bytes of one block, given the got bytes read from its boundary on. On
// failure missedUpTo_ tells where the missing block ends.
bool ListedBytes::Reader::settle(const BlockDigests::Expected& expected, char* out, std::size_t got)
{
    if (expected.from == expected.to)
        return true;
    Where where = Where::File;
    {
        const std::lock_guard lock(bytes_->mutex_);
        where = bytes_->where(expected.index);
    }
    if (where == Where::Gone) {
        missedUpTo_ = expected.to;
        return false;
    }
    if (where == Where::File && expected.heldBy(out, got))
        return true;
    // A block already marked moved skips the check of the file and goes straight to rescue, which
    // overwrites out.
    if (where == Where::File) {
        const std::lock_guard lock(bytes_->mutex_);
        bytes_->markMoved(expected.index);
        foundMoved_ = true;
    }
    bool pending = false;
    if (rescue(expected, out, pending))
        return true;
    // The block is not marked gone here, so a later read tries again once the search has ended.
    if (pending) { // not had for now: a copy may yet be found
        missedUpTo_ = expected.to;
        return false;
    }
    {
        const std::lock_guard lock(bytes_->mutex_);
        if (bytes_->markGone(expected.index))
            ++goneFound_;
    }
    missedUpTo_ = expected.to;
    return false;
}

// Fetches a block that the file no longer holds. pending comes back true when a search is running
// and this reader does not wait for it.
bool ListedBytes::Reader::rescue(const BlockDigests::Expected& expected, char* out, bool& pending)
{
    std::shared_ptr<const platform::ReadOnlyFile> copy;
    {
        std::unique_lock lock(bytes_->mutex_);
        pending = bytes_->startLook(expected);
        if (pending && waitsForCopy_) {
            // The wait releases the mutex, which the search thread needs to store its result;
            // copy_ is therefore read only afterwards.
            bytes_->lookDone_.wait(lock, [this] { return !bytes_->looking_; });
            pending = false;
        }
        copy = bytes_->copy_;
    }
    if (copy) {
        if (!copy_)
            copy_ = copy->duplicate();
        const auto size = static_cast<std::size_t>(expected.to - expected.index * kBlock);
        if (expected.heldBy(out, copy_->readAt(expected.index * kBlock, out, size)))
            return true;
    }
    // Not in a copy (none, or written after it was made): the kept bytes, if they reach back.
    const std::lock_guard lock(bytes_->mutex_);
    // Tried even while a search is pending, so a recent block comes back without waiting for it.
    return bytes_->fromKept(expected, out);
}

// Reads the whole blocks around [offset, offset + n) and returns how many good bytes lie at buffer
// + skip, possibly more than n. The buffer needs room for n plus two blocks. With blocks of 100
// bytes, offset 250 and n 100, it reads 200 to 400, sets skip to 50 and returns 150.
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
        // A short read leaves later blocks with fewer bytes, down to 0, and settle then has to
        // find them elsewhere.
        const std::size_t left = got > static_cast<std::size_t>(at) ? got - static_cast<std::size_t>(at) : 0;
        // Only the bytes before the first missing block count. In the example above, losing block
        // 3 returns 50, and losing block 2 gives -50, raised to 0.
        if (!settle(e, buffer + at, left))
            return static_cast<std::size_t>(std::max<std::int64_t>(0, e.index * kBlock - offset));
    }
    return static_cast<std::size_t>(readTo - offset);
}

// Returns a view into the mapped file, shorter than n where a moved or gone block or the listing's
// end comes first. Its bytes are unchecked until checkMapped accepts them, and the next call may
// unmap them.
std::string_view ListedBytes::Reader::mapped(std::int64_t offset, std::size_t n)
{
    // A stretch of the file is mapped at a time, so that what is mapped stays small.
    constexpr std::int64_t kWindow = 4 * 1024 * 1024;
    if (!file_ || n == 0 || mappingFailed_ || offset < bytes_->first_)
        return {};
    const std::int64_t first = offset / kBlock;
    std::int64_t to = offset; // the end of the blocks from first on still in the file
    std::int64_t listedEnd = 0;
    {
        const std::lock_guard lock(bytes_->mutex_);
        listedEnd = bytes_->digests_.end();
        const std::int64_t stop = std::min(offset + static_cast<std::int64_t>(n), listedEnd);
        for (std::int64_t b = first; b * kBlock < stop && bytes_->where(b) == Where::File; ++b)
            to = std::min(stop, (b + 1) * kBlock);
    }
    if (to <= offset)
        return {};
    // Rounded up to whole blocks, as checkMapped needs all of a block to compare its digest, but
    // not past the listed end.
    const std::int64_t blocksEnd = std::min(listedEnd, (to + kBlock - 1) / kBlock * kBlock);
    if (!mapping_ || first * kBlock < mapping_->offset() ||
        blocksEnd > mapping_->offset() + static_cast<std::int64_t>(mapping_->length())) {
        mapping_.reset();
        // The checked range vouched for the old mapping's bytes only.
        checkedFrom_ = checkedTo_ = 0;
        const std::int64_t length = std::max(blocksEnd, std::min(first * kBlock + kWindow, listedEnd)) - first * kBlock;
        mapping_ = file_->mapRange(first * kBlock, static_cast<std::size_t>(length));
        if (!mapping_) {
            mappingFailed_ = true;
            return {};
        }
    }
    return {mapping_->data() + (offset - mapping_->offset()), static_cast<std::size_t>(to - offset)};
}

// Checks every block that the range touches, not just the range, against its digest. False marks
// no block as moved; it only says that the mapped bytes cannot be used.
bool ListedBytes::Reader::checkMapped(std::int64_t offset, std::size_t n)
{
    if (!mapping_ || n == 0)
        return false;
    const std::int64_t first = offset / kBlock;
    const std::int64_t last = (offset + static_cast<std::int64_t>(n) - 1) / kBlock;
    for (std::int64_t b = first; b <= last; ++b) {
        BlockDigests::Expected e;
        {
            const std::lock_guard lock(bytes_->mutex_);
            e = bytes_->digests_.expected(b);
        }
        const std::int64_t start = b * kBlock;
        if (start >= checkedFrom_ && e.to <= checkedTo_)
            continue; // checked for an earlier call (and the listing has not grown into it since)
        const std::int64_t at = start - mapping_->offset();
        if (at < 0 || e.to > mapping_->offset() + static_cast<std::int64_t>(mapping_->length()) ||
            !e.heldBy(mapping_->data() + at, static_cast<std::size_t>(e.to - start)))
            return false;
        // Only one checked stretch is remembered. After 200 to 400, a block 400 to 500 extends it
        // to 500, while a block 700 to 800 replaces it.
        if (start == checkedTo_)
            checkedTo_ = e.to;
        else
            checkedFrom_ = start, checkedTo_ = e.to;
    }
    // Asked last, because comparing the digests reads the mapping too and may itself hit the
    // missing part.
    if (mapping_->faulted()) {
        // The file shrank: what was read past its end were NUL bytes, whatever they matched.
        mapping_.reset();
        mappingFailed_ = true;
        return false;
    }
    return true;
}

bool ListedBytes::Reader::block(std::int64_t index, ByteBuffer& bytes)
{
    bytes.resize(2 * kBlockSize + 1);
    std::size_t skip = 0;
    const std::int64_t at = std::max(index * kBlock, bytes_ ? bytes_->first_ : 0);
    // Asking for one byte is enough, since readAligned returns everything up to the end of that
    // byte's block.
    const std::size_t got = readAligned(at, 1, bytes.data(), skip);
    if (got == 0) {
        bytes.clear();
        return false;
    }
    // The result starts at the block's boundary, so in the first block the skip bytes before
    // first_ are included though they are not listed.
    bytes.resize(skip + got);
    return true;
}

std::size_t ListedBytes::Reader::read(std::int64_t offset, char* buffer, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        const std::size_t want = std::min(n - done, kBlockSize);
        // readAligned widens the request to block boundaries on both sides; reading into scratch_
        // keeps that excess out of the caller's buffer.
        scratch_.resize(want + 2 * kBlockSize);
        std::size_t skip = 0;
        const std::size_t got = readAligned(offset + static_cast<std::int64_t>(done), want, scratch_.data(), skip);
        const std::size_t take = std::min(got, want);
        std::memcpy(buffer + done, scratch_.data() + skip, take);
        done += take;
        // A short piece means the listing ended or a block is missing; going on would leave a hole
        // in the middle of the result.
        if (take < want)
            break;
    }
    return done;
}

} // namespace lines
