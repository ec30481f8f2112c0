#include "Cursor.h"

#include <bzlib.h>
#include <climits>
#include <algorithm>

namespace unpack {

namespace {

// One bzip2 stream after another, as bzip2 reads concatenated streams (a parallel compressor
// writes many); each stream start is a restart point.
class Bzip2Cursor : public Cursor {
public:
    Bzip2Cursor(const platform::ReadOnlyFile& file, const RestartPoint& start, RestartPoints& points)
        : Cursor(file, start, points), streamSeen_(start.in > 0)
    {
    }
    ~Bzip2Cursor() override
    {
        if (inStream_)
            BZ2_bzDecompressEnd(&strm_);
    }

protected:
    std::size_t produce(char* buffer, std::size_t n, std::string* failure) override
    {
        std::size_t done = 0;
        while (done < n && !ended_) {
            if (!inStream_) {
                unsigned char head[4];
                const std::size_t got = input_.peek(input_.offset(), head, sizeof head);
                const bool isStream = got == sizeof head && head[0] == 'B' && head[1] == 'Z' && head[2] == 'h' &&
                                      head[3] >= '1' && head[3] <= '9';
                if (!isStream && streamSeen_) { // the end, or what follows the last stream (bzip2 ignores it too)
                    ended_ = true;
                    break;
                }
                if (!isStream) {
                    *failure = "it is not bzip2 data";
                    return done;
                }
                if (points_.wants(out_, false))
                    points_.offer({out_, input_.offset(), 0, 0, {}});
                strm_ = bz_stream{};
                if (BZ2_bzDecompressInit(&strm_, 0, 0) != BZ_OK) {
                    *failure = "not enough memory to unpack";
                    return done;
                }
                inStream_ = true;
            }
            const bool more = input_.fill();
            strm_.next_in = const_cast<char*>(reinterpret_cast<const char*>(input_.data()));
            strm_.avail_in = static_cast<unsigned>(input_.available());
            strm_.next_out = buffer + done;
            strm_.avail_out = static_cast<unsigned>(std::min<std::size_t>(n - done, UINT_MAX));
            const unsigned room = strm_.avail_out;
            const int ret = BZ2_bzDecompress(&strm_);
            const std::size_t used = input_.available() - strm_.avail_in;
            const std::size_t made = room - strm_.avail_out;
            input_.take(used);
            done += made;
            out_ += static_cast<std::int64_t>(made);
            if (ret == BZ_STREAM_END) {
                BZ2_bzDecompressEnd(&strm_);
                inStream_ = false;
                streamSeen_ = true;
                continue;
            }
            if (ret != BZ_OK) {
                *failure = ret == BZ_MEM_ERROR ? "not enough memory to unpack" : "the compressed data is damaged";
                return done;
            }
            if (!more && used == 0 && made == 0) {
                *failure = "the compressed data ends too soon";
                return done;
            }
        }
        return done;
    }

private:
    bz_stream strm_{};
    bool inStream_ = false;
    bool streamSeen_ = false;
};

} // namespace

std::unique_ptr<Cursor> bzip2Cursor(const platform::ReadOnlyFile& file, const RestartPoint& start, RestartPoints& points)
{
    return std::make_unique<Bzip2Cursor>(file, start, points);
}

} // namespace unpack
