/*
 * Does the work common to the decoders: buffered reading of the packed bytes, the handling of
 * failures and of the end, and the choice of decoder by format. decode calls the format's produce,
 * then tells the restart points how far the output has come.
 */
#include "Cursor.h"

#include "platform/FileAccess.h"

namespace unpack {

PackedInput::PackedInput(const platform::ReadOnlyFile& file, std::int64_t from) : file_(file), start_(from)
{
}

bool PackedInput::fill()
{
    if (available() > 0)
        return true;
    // size_ is 0 after a seek outside the block, so start_ then stays where seek put it.
    start_ += static_cast<std::int64_t>(size_);
    buffer_.resize(kBlock);
    size_ = file_.readAt(start_, buffer_.data(), kBlock);
    taken_ = 0;
    return size_ > 0;
}

void PackedInput::seek(std::int64_t offset)
{
    // The block's own end counts as inside: nothing is left to take, and fill goes on from there.
    if (offset >= start_ && offset <= start_ + static_cast<std::int64_t>(size_)) {
        taken_ = static_cast<std::size_t>(offset - start_);
        return;
    }
    start_ = offset;
    size_ = 0;
    taken_ = 0;
}

std::size_t PackedInput::peek(std::int64_t offset, void* buffer, std::size_t n) const
{
    return file_.readAt(offset, buffer, n);
}

std::size_t Cursor::decode(char* buffer, std::size_t n)
{
    if (!failure_.empty())
        throw UnpackError(failure_);
    if (ended_ || n == 0)
        return 0;
    std::string failure;
    const std::size_t got = produce(buffer, n, &failure);
    // With bytes in hand the failure is only kept; the check at the top throws it on the next
    // call.
    if (!failure.empty()) {
        failure_ = failure;
        if (got == 0)
            throw UnpackError(failure_);
    }
    if (ended_ && failure.empty())
        points_.reachedEnd(out_);
    else
        points_.reached(out_);
    return got;
}

std::unique_ptr<Cursor> startCursor(Format format, const platform::ReadOnlyFile& file, const RestartPoint& start,
                                    RestartPoints& points)
{
    switch (format) {
    case Format::Gzip: return gzipCursor(file, start, points);
    case Format::Xz: return xzCursor(file, start, points);
    case Format::Zstd: return zstdCursor(file, start, points);
    case Format::Bzip2: return bzip2Cursor(file, start, points);
    case Format::Plain: break;
    }
    throw UnpackError("not a compressed file");
}

} // namespace unpack
