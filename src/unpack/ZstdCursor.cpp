/*
 * Unpacks zstd data frame by frame with one decompression context. Between frames produce checks
 * the next four bytes for a frame's magic number and offers a restart point there; inside a frame
 * it feeds input to ZSTD_decompressStream until that returns 0. out_ and the input position
 * advance together after each call, as the points are made from them. Failures go back as text
 * beside the bytes already made.
 */
#include "Cursor.h"

#include <zstd.h>

namespace unpack {

namespace {

bool isFrameMagic(const unsigned char* m)
{
    // The number is stored lowest byte first. The last byte is cast before its shift, since as an
    // int it could reach the sign bit.
    const std::uint32_t magic = m[0] | (m[1] << 8) | (m[2] << 16) | (static_cast<std::uint32_t>(m[3]) << 24);
    // Skippable frames have a range of magic numbers, so their low bits are masked off.
    return magic == ZSTD_MAGICNUMBER || (magic & ZSTD_MAGIC_SKIPPABLE_MASK) == ZSTD_MAGIC_SKIPPABLE_START;
}

// One zstd frame after another; each frame start is a restart point (a frame's blocks refer
// back into its window, so there is none inside one).
class ZstdCursor : public Cursor {
public:
    ZstdCursor(const platform::ReadOnlyFile& file, const RestartPoint& start, RestartPoints& points)
        : Cursor(file, start, points), dctx_(ZSTD_createDCtx()), frameSeen_(start.in > 0)
    {
        // The destructor does not run when a constructor throws, but here there is no context to
        // free.
        if (!dctx_)
            throw UnpackError("not enough memory to unpack");
    }
    ~ZstdCursor() override { ZSTD_freeDCtx(dctx_); }

protected:
    std::size_t produce(char* buffer, std::size_t n, std::string* failure) override
    {
        std::size_t done = 0;
        while (done < n && !ended_) {
            if (!inFrame_) {
                unsigned char magic[4];
                const std::size_t got = input_.peek(input_.offset(), magic, sizeof magic);
                // Input may end only between frames and after at least one. An empty file gets the
                // error below, as do one to three stray bytes after a frame.
                if (got == 0 && frameSeen_) {
                    ended_ = true;
                    break;
                }
                if (got < sizeof magic || !isFrameMagic(magic)) {
                    *failure = frameSeen_ ? "the compressed data is damaged" : "it is not zstd data";
                    return done;
                }
                if (points_.wants(out_, false))
                    points_.offer({out_, input_.offset(), 0, 0, {}});
                inFrame_ = true;
            }
            // Once the input is used up, the decoder may still hold output, so the loop goes on
            // while bytes come out. A call that neither takes nor makes any means the frame is cut
            // short, and without the test below the loop would never end.
            const bool more = input_.fill();
            ZSTD_inBuffer in{input_.data(), input_.available(), 0};
            ZSTD_outBuffer out{buffer + done, n - done, 0};
            const std::size_t ret = ZSTD_decompressStream(dctx_, &out, &in);
            input_.take(in.pos);
            // Counted before the error test, so that bytes made by a failing call are not lost.
            done += out.pos;
            out_ += static_cast<std::int64_t>(out.pos);
            if (ZSTD_isError(ret)) {
                *failure = std::string("the compressed data is damaged (") + ZSTD_getErrorName(ret) + ")";
                return done;
            }
            // The context is then ready for the next frame. A skippable frame ends here too with
            // no output, so a file holding only that reads as empty.
            if (ret == 0) { // the frame is decoded and flushed
                inFrame_ = false;
                frameSeen_ = true;
            } else if (!more && in.pos == 0 && out.pos == 0) {
                *failure = "the compressed data ends too soon";
                return done;
            }
        }
        return done;
    }

private:
    ZSTD_DCtx* dctx_;
    bool inFrame_ = false;
    bool frameSeen_ = false;
};

} // namespace

std::unique_ptr<Cursor> zstdCursor(const platform::ReadOnlyFile& file, const RestartPoint& start, RestartPoints& points)
{
    return std::make_unique<ZstdCursor>(file, start, points);
}

} // namespace unpack
