/*
 * Serves reads of a compressed file at unpacked offsets. readAt splits a request into chunks, and
 * chunk takes each from this handle's cache or decodes forward to it, with the cursor at hand or a
 * new one begun at a restart point. Restart points, the unpacked size and the earliest damage sit
 * in a Shared that handles on the same file have in common, while cursor and chunks belong to one
 * handle under its mutex_. That mutex is taken before the locks inside Shared, never after them.
 */
#include "UnpackedFile.h"

#include "Cursor.h"
#include "platform/PlatformError.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

namespace unpack {

UnpackedFile::UnpackedFile(std::shared_ptr<const platform::ReadOnlyFile> packed, Format format)
    : UnpackedFile(sharedFor(std::move(packed), format))
{
}

UnpackedFile::UnpackedFile(std::shared_ptr<Shared> shared)
    : platform::ReadOnlyFile(shared->packed ? shared->packed->path() : std::string(), -1), shared_(std::move(shared))
{
}

// Defined here, where Cursor is a complete type: unique_ptr needs that to delete one.
UnpackedFile::~UnpackedFile() = default;

platform::FileStatus UnpackedFile::status() const
{
    platform::FileStatus status = shared_->packed->status();
    // Only the size is replaced; the rest, identity included, is that of the compressed file.
    status.size = shared_->points.size().value_or(platform::kSizeNotKnown);
    return status;
}

std::shared_ptr<platform::ReadOnlyFile> UnpackedFile::duplicate() const
{
    // make_shared cannot reach the private constructor.
    return std::shared_ptr<UnpackedFile>(new UnpackedFile(shared_));
}

void UnpackedFile::Shared::damaged(std::int64_t at, const std::string& why)
{
    const std::lock_guard lock(mutex);
    // Handles may meet damage in any order; the lowest offset wins, with its reason.
    if (at < damageAt) {
        damageAt = at;
        damage = why;
    }
}

std::int64_t UnpackedFile::Shared::damagedAt() const
{
    const std::lock_guard lock(mutex);
    return damageAt;
}

std::string UnpackedFile::failure() const
{
    const std::lock_guard lock(shared_->mutex);
    return shared_->damage.empty() ? std::string() : "Cannot unpack " + path() + ": " + shared_->damage;
}

void UnpackedFile::keep(Chunk chunk) const
{
    // The newest chunk goes to the front, where chunk looks for its result, and the least recently
    // used drops off the back: at most 32 of 256 KiB, 8 MiB a handle.
    chunks_.push_front(std::move(chunk));
    if (chunks_.size() > kChunks)
        chunks_.pop_back();
}

const UnpackedFile::Chunk* UnpackedFile::chunk(std::int64_t index) const
{
    for (auto it = chunks_.begin(); it != chunks_.end(); ++it)
        if (it->index == index) {
            chunks_.splice(chunks_.begin(), chunks_, it);
            return &chunks_.front();
        }
    const auto chunkSize = static_cast<std::int64_t>(kChunk);
    const std::int64_t start = index * chunkSize;
    const std::optional<std::int64_t> size = shared_->points.size();
    // The test is on the chunk's start: with damage at 600000, chunk 2 (from 524288) is still
    // decoded as far as it goes, while chunk 3 (from 786432) is refused.
    if ((size && start >= *size) || start >= shared_->damagedAt())
        return nullptr;
    // Go on from where the decoder stands when that is near enough (a listing, a search),
    // else start from the last restart point before the chunk.
    const RestartPoint point = shared_->points.before(start);
    // A cursor only moves forward, so one past start is replaced. One behind start is replaced
    // only if a restart point lies ahead of it and start is over 1 MiB away; with no such point,
    // going on is the shortest way however far it is.
    if (!cursor_ || cursor_->out() > start || (cursor_->out() < point.out && start - cursor_->out() > kGoOnWithin))
        cursor_ = startCursor(shared_->format, *shared_->packed, point, shared_->points);
    std::vector<char> skipped;
    Chunk decoded{-1, {}};
    std::size_t got = 0;
    try {
        // Chunks start at multiples of kChunk: a restart point between is decoded on from.
        while (cursor_->out() % chunkSize != 0) {
            // From a point at 1100000 this drops 210720 bytes to reach 1310720. It cannot
            // overshoot start, which is a multiple of kChunk and not before the point.
            skipped.resize(static_cast<std::size_t>(chunkSize - cursor_->out() % chunkSize));
            if (cursor_->decode(skipped.data(), skipped.size()) == 0)
                return nullptr;
        }
        // Chunks passed on the way are kept too: from 262144 to a start of 786432 it decodes
        // chunks 1, 2 and 3, and the wanted one ends up at the front.
        while (cursor_->out() <= start) {
            decoded = {cursor_->out() / chunkSize, std::vector<char>(kChunk)};
            got = 0;
            while (got < kChunk) {
                const std::size_t more = cursor_->decode(decoded.bytes.data() + got, kChunk - got);
                if (more == 0)
                    break;
                got += more;
            }
            decoded.bytes.resize(got);
            if (got == 0)
                return nullptr;
            keep(std::move(decoded));
            if (got < kChunk)
                break;
        }
    } catch (const UnpackError& e) {
        // What came before the damage is kept (in a short chunk); reads stop there.
        const std::int64_t at = cursor_->out();
        cursor_.reset();
        shared_->damaged(at, e.what());
        // During the skip above got is still 0, so bytes that begin in the middle of a chunk are
        // not kept.
        if (got > 0 && decoded.index >= 0) {
            decoded.bytes.resize(got);
            keep(std::move(decoded));
        }
    }
    // If the data ended in an earlier chunk, the front holds that one and the caller gets null.
    return !chunks_.empty() && chunks_.front().index == index ? &chunks_.front() : nullptr;
}

std::size_t UnpackedFile::readAt(std::int64_t offset, void* buffer, std::size_t n) const
{
    // Held for the whole read, because c points into chunks_ and another read could evict that
    // chunk while it is being copied.
    const std::lock_guard lock(mutex_);
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    try {
        while (done < n) {
            const std::int64_t at = offset + static_cast<std::int64_t>(done);
            const Chunk* c = chunk(at / static_cast<std::int64_t>(kChunk));
            if (!c)
                break;
            // Offset 600000 falls in chunk 2 at 75712, so a full chunk gives up to 186432 bytes
            // before the loop moves on to chunk 3.
            const auto within = static_cast<std::size_t>(at - c->index * static_cast<std::int64_t>(kChunk));
            if (within >= c->bytes.size())
                break;
            const std::size_t take = std::min(n - done, c->bytes.size() - within);
            std::memcpy(out + done, c->bytes.data() + within, take);
            done += take;
        }
    } catch (const UnpackError& e) { // a restart point that does not start (the file changed)
        cursor_.reset();
        shared_->damaged(offset + static_cast<std::int64_t>(done), e.what());
    }
    // Bytes already copied are returned as a short read, and the next read, which gets nothing,
    // throws. At the plain end of the data the result is 0.
    if (done == 0 && n > 0 && offset >= shared_->damagedAt())
        throw platform::PlatformError(failure());
    return done;
}

std::shared_ptr<UnpackedFile::Shared> UnpackedFile::sharedFor(std::shared_ptr<const platform::ReadOnlyFile> packed,
                                                               Format format)
{
    // The same compressed file opened again (the next display step, another tab) goes on
    // with the restart points and size found so far, for as long as some handle holds them.
    struct Key {
        std::string path;
        platform::FileStatus status;
        // The size is the compressed file's, so a file that has grown since gets a Shared of its
        // own.
        bool operator<(const Key& o) const
        {
            return std::tie(path, status.identity.device, status.identity.inode, status.size) <
                   std::tie(o.path, o.status.identity.device, o.status.identity.inode, o.status.size);
        }
    };
    static std::mutex mutex;
    // Weak pointers, so that the map does not keep a Shared alive once its last handle is gone.
    static std::map<Key, std::weak_ptr<Shared>> opened;
    const Key key{packed->path(), packed->status()};
    const std::lock_guard lock(mutex);
    for (auto it = opened.begin(); it != opened.end();)
        it = it->second.expired() ? opened.erase(it) : std::next(it);
    if (auto it = opened.find(key); it != opened.end())
        if (std::shared_ptr<Shared> shared = it->second.lock(); shared && shared->format == format)
            return shared;
    auto shared = std::make_shared<Shared>(std::move(packed), format);
    // Replaces an entry of another format, whose handles go on with the Shared they hold. The lock
    // is still held, so two threads opening one file get the same Shared.
    opened[key] = shared;
    return shared;
}

std::shared_ptr<platform::ReadOnlyFile> openLog(const std::string& path)
{
    std::shared_ptr<platform::ReadOnlyFile> file = std::make_shared<platform::ReadOnlyFile>(path);
    const Format format = formatOf(*file);
    if (format == Format::Plain)
        return file;
    return std::make_shared<UnpackedFile>(std::move(file), format);
}

} // namespace unpack
