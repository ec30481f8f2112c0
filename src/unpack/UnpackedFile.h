#pragma once
#include "Format.h"
#include "RestartPoints.h"
#include "platform/FileAccess.h"

#include <climits>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace unpack {

class Cursor;

// A compressed log read as its unpacked bytes, at offsets of the unpacked stream, as any file
// is read: the list and its searches know no difference. Its size is kSizeNotKnown until some
// reader has reached the end of the data. It is never unpacked whole: a read starts from the
// nearest restart point before it (or goes on from where this handle's decoder stands), and
// the last few chunks read are kept. The restart points are shared by every duplicate of it,
// and by every handle opened on the same compressed file while one is open; each handle (one a
// thread) has its decoder and chunks of its own.
class UnpackedFile : public platform::ReadOnlyFile {
public:
    static constexpr std::size_t kChunk = 256 * 1024;
    static constexpr std::size_t kChunks = 32;
    // A read this far or less ahead of where the decoder stands goes on from there.
    static constexpr std::int64_t kGoOnWithin = RestartPoints::kBareSpan;

    // packed: the compressed file, opened; format: how it is compressed (not Plain).
    UnpackedFile(std::shared_ptr<const platform::ReadOnlyFile> packed, Format format);
    ~UnpackedFile() override;

    platform::FileStatus status() const override;
    // Reads end short where the data is found damaged or cut short; a read that gets nothing
    // there throws PlatformError with failure().
    std::size_t readAt(std::int64_t offset, void* buffer, std::size_t n) const override;
    std::int64_t nextData(std::int64_t offset) const override { return offset; }
    bool readsAnywhere() const override { return false; }
    std::shared_ptr<platform::ReadOnlyFile> duplicate() const override;

    // Why reading stopped short of the end, naming the file; empty while nothing was found
    // damaged.
    std::string failure() const;
    Format format() const { return shared_->format; }
    // What the restart points hold in memory, and how many there are.
    std::size_t restartBytes() const { return shared_->points.memoryBytes(); }
    std::size_t restartPoints() const { return shared_->points.count(); }

private:
    struct Shared {
        Shared(std::shared_ptr<const platform::ReadOnlyFile> file, Format f) : packed(std::move(file)), format(f) {}
        std::shared_ptr<const platform::ReadOnlyFile> packed;
        Format format;
        RestartPoints points;
        // Where the data was found damaged or cut short, and why: reads stop there.
        mutable std::mutex mutex;
        std::int64_t damageAt = INT64_MAX;
        std::string damage;
        void damaged(std::int64_t at, const std::string& why);
        std::int64_t damagedAt() const;
    };
    struct Chunk {
        std::int64_t index;
        std::vector<char> bytes; // shorter than kChunk only at the end of the data
    };
    explicit UnpackedFile(std::shared_ptr<Shared> shared);
    static std::shared_ptr<Shared> sharedFor(std::shared_ptr<const platform::ReadOnlyFile> packed, Format format);

    // The chunk at index, decoded when not kept; null past the end of the data.
    const Chunk* chunk(std::int64_t index) const;
    void keep(Chunk chunk) const;

    std::shared_ptr<Shared> shared_;
    mutable std::mutex mutex_; // one handle may be read from two threads (the list, a search)
    mutable std::unique_ptr<Cursor> cursor_;
    mutable std::list<Chunk> chunks_; // most recently used first
};

// The file at path opened for listing: as its unpacked bytes when it is compressed, else as it
// is. Throws PlatformError as ReadOnlyFile's constructor does.
std::shared_ptr<platform::ReadOnlyFile> openLog(const std::string& path);

} // namespace unpack
