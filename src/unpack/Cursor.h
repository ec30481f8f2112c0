#pragma once
#include "Format.h"
#include "RestartPoints.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {
class ReadOnlyFile;
}

namespace unpack {

// The compressed data is damaged or ends too soon.
class UnpackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The compressed bytes of a file, read forward from some offset in bounded blocks.
class PackedInput {
public:
    static constexpr std::size_t kBlock = 256 * 1024;

    PackedInput(const platform::ReadOnlyFile& file, std::int64_t from);
    // Bytes not yet taken, and how many; empty at the end of the file.
    const unsigned char* data() const { return buffer_.data() + taken_; }
    std::size_t available() const { return size_ - taken_; }
    // Reads the next block when all is taken; false at the end of the file.
    bool fill();
    void take(std::size_t n) { taken_ += n; }
    // The file offset of data().
    std::int64_t offset() const { return start_ + static_cast<std::int64_t>(taken_); }
    void seek(std::int64_t offset);
    // Reads n bytes at offset of the file itself (fewer at its end), leaving the stream as it is.
    std::size_t peek(std::int64_t offset, void* buffer, std::size_t n) const;

private:
    const platform::ReadOnlyFile& file_;
    std::vector<unsigned char> buffer_;
    std::int64_t start_ = 0;
    std::size_t size_ = 0;
    std::size_t taken_ = 0;
};

// One reader's decoder, somewhere in the unpacked stream of one file. It starts at a restart
// point and offers the points it passes to the file's shared list.
class Cursor {
public:
    virtual ~Cursor() = default;
    // The unpacked offset the next byte decoded has.
    std::int64_t out() const { return out_; }
    // Decodes up to n bytes; fewer only at the end of the data. Bytes decoded before damage
    // are handed out first; the next call throws UnpackError.
    std::size_t decode(char* buffer, std::size_t n);

protected:
    Cursor(const platform::ReadOnlyFile& file, const RestartPoint& start, RestartPoints& points)
        : input_(file, start.in), points_(points), out_(start.out)
    {
    }
    // Decodes up to n bytes to buffer, sets *failure and returns what it decoded before damage.
    virtual std::size_t produce(char* buffer, std::size_t n, std::string* failure) = 0;

    PackedInput input_;
    RestartPoints& points_;
    std::int64_t out_ = 0; // where output stands as produce runs: the points it offers use it
    bool ended_ = false;

private:
    std::string failure_;
};

std::unique_ptr<Cursor> gzipCursor(const platform::ReadOnlyFile& file, const RestartPoint& start, RestartPoints& points);
std::unique_ptr<Cursor> xzCursor(const platform::ReadOnlyFile& file, const RestartPoint& start, RestartPoints& points);
std::unique_ptr<Cursor> zstdCursor(const platform::ReadOnlyFile& file, const RestartPoint& start, RestartPoints& points);
std::unique_ptr<Cursor> bzip2Cursor(const platform::ReadOnlyFile& file, const RestartPoint& start, RestartPoints& points);
std::unique_ptr<Cursor> startCursor(Format format, const platform::ReadOnlyFile& file, const RestartPoint& start,
                                    RestartPoints& points);

} // namespace unpack
