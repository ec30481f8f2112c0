/*
 * Unpacks xz data with liblzma, one stream at a time. produce fills the caller's buffer, calling
 * startStream whenever it stands between streams; that skips padding, notes a restart point and
 * sets up the decoder, or finds the end of the input and sets ended_. Failures are passed back as
 * text beside the count of bytes already made. out_ and the input position must move with each
 * lzma_code call, because restart points are made from them.
 */
#include "Cursor.h"

#include <cstring>
#include <lzma.h>

namespace unpack {

namespace {

std::string lzmaFailure(lzma_ret ret)
{
    switch (ret) {
    case LZMA_MEM_ERROR:
    case LZMA_MEMLIMIT_ERROR: return "not enough memory to unpack";
    case LZMA_FORMAT_ERROR: return "it is not xz data";
    case LZMA_OPTIONS_ERROR: return "it uses xz options this program cannot read";
    case LZMA_BUF_ERROR: return "the compressed data ends too soon";
    default: return "the compressed data is damaged";
    }
}

// One xz stream after another, with the padding between them skipped as xz does; each stream
// start is a restart point.
class XzCursor : public Cursor {
public:
    // Points are made only at stream starts, so one past the file's beginning has a stream before
    // it, and padding or the end of input may follow at once.
    XzCursor(const platform::ReadOnlyFile& file, const RestartPoint& start, RestartPoints& points)
        : Cursor(file, start, points), streamSeen_(start.in > 0)
    {
    }
    ~XzCursor() override { lzma_end(&strm_); }

protected:
    std::size_t produce(char* buffer, std::size_t n, std::string* failure) override
    {
        std::size_t done = 0;
        while (done < n && !ended_) {
            if (!inStream_ && !startStream(failure))
                return done;
            if (ended_)
                break;
            const bool more = input_.fill();
            strm_.next_in = input_.data();
            strm_.avail_in = input_.available();
            strm_.next_out = reinterpret_cast<std::uint8_t*>(buffer + done);
            strm_.avail_out = n - done;
            // LZMA_FINISH tells liblzma that no input will follow, so that a stream cut short is
            // reported.
            const lzma_ret ret = lzma_code(&strm_, more ? LZMA_RUN : LZMA_FINISH);
            const std::size_t used = input_.available() - strm_.avail_in;
            const std::size_t made = (n - done) - strm_.avail_out;
            input_.take(used);
            done += made;
            out_ += static_cast<std::int64_t>(made);
            if (ret == LZMA_STREAM_END) {
                // The loop goes on to the next stream, so one call can fill its buffer from
                // several short ones.
                inStream_ = false;
                streamSeen_ = true;
                continue;
            }
            if (ret != LZMA_OK) {
                *failure = lzmaFailure(ret);
                return done;
            }
            // liblzma answers LZMA_OK to a first call that makes no progress, so the cut is caught
            // here too.
            if (!more && used == 0 && made == 0) {
                *failure = "the compressed data ends too soon";
                return done;
            }
        }
        return done;
    }

private:
    bool startStream(std::string* failure)
    {
        // Stream padding: NUL bytes, four at a time.
        std::int64_t at = input_.offset();
        unsigned char head[6];
        std::size_t got = 0;
        for (;;) {
            got = input_.peek(at, head, sizeof head);
            // Eight NULs after a stream move at by 8. Three left at the end of the file are no
            // full group and fail the header test below.
            if (got >= 4 && std::memcmp(head, "\0\0\0\0", 4) == 0 && streamSeen_)
                at += 4;
            else
                break;
        }
        // Input may end only after a stream; an empty file falls through and is refused as not xz.
        if (got == 0 && streamSeen_) {
            ended_ = true;
            return true;
        }
        // The literal is split because the 7 would otherwise be read as part of the hex escape.
        if (got < sizeof head || std::memcmp(head, "\xfd" "7zXZ\0", 6) != 0) {
            *failure = streamSeen_ ? "the compressed data is damaged" : "it is not xz data";
            return false;
        }
        input_.seek(at);
        // A stream needs nothing from the one before, hence no window. With streams at 0, 600000
        // and 1200000 of output, only the last adds a point, being 1 MiB or more past the start.
        if (points_.wants(out_, false))
            points_.offer({out_, at, 0, 0, {}});
        // Without the flag for concatenated streams the decoder stops at each stream's end, which
        // lets this class see the starts. Calling it again on strm_ reuses its memory; UINT64_MAX
        // sets no memory limit.
        const lzma_ret ret = lzma_stream_decoder(&strm_, UINT64_MAX, 0);
        if (ret != LZMA_OK) {
            *failure = lzmaFailure(ret);
            return false;
        }
        inStream_ = true;
        return true;
    }

    lzma_stream strm_ = LZMA_STREAM_INIT;
    bool inStream_ = false;
    bool streamSeen_ = false;
};

} // namespace

std::unique_ptr<Cursor> xzCursor(const platform::ReadOnlyFile& file, const RestartPoint& start, RestartPoints& points)
{
    return std::make_unique<XzCursor>(file, start, points);
}

} // namespace unpack
