/*
 * Decodes gzip data as a loop over three stages: a member's header is parsed, its body goes
 * through zlib's raw inflate, and its trailer is compared, after which the next header is looked
 * for. Header and trailer are read by offset with peek and stepped over with seek, while the body
 * takes from the buffered blocks. A start of kind kInBlock enters at the body with window and
 * leftover bits restored. Input and output positions are brought up to date after each inflate
 * call, before a restart point is offered there.
 */
#include "Cursor.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <zlib.h>

namespace unpack {

namespace {

enum Kind { kMember = 0, kInBlock = 1 };

// Raw inflate with the gzip framing read here, so that a restart point inside a member can
// start with the window it needs, and members follow one another as gzip reads them.
class GzipCursor : public Cursor {
public:
    GzipCursor(const platform::ReadOnlyFile& file, const RestartPoint& start, RestartPoints& points)
        : Cursor(file, start, points)
    {
        if (inflateInit2(&strm_, -15) != Z_OK)
            throw UnpackError("not enough memory to unpack");
        // At offset 0 no member has been seen yet, so data that is not gzip is a failure there and
        // not a quiet end.
        memberSeen_ = start.kind != kMember || start.in > 0;
        if (start.kind == kInBlock) {
            stage_ = Stage::Body;
            if (start.bits > 0) {
                // Deflate fills bytes from the low bit, so the unread bits are the top ones of the
                // byte before start.in: with bits 3, byte >> 5 leaves those three.
                unsigned char byte = 0;
                if (input_.peek(start.in - 1, &byte, 1) != 1)
                    throw UnpackError("the compressed data ends too soon");
                inflatePrime(&strm_, start.bits, byte >> (8 - start.bits));
            }
            // Matches may reach back up to 32 KiB, into output this cursor never made.
            inflateSetDictionary(&strm_, start.window.data(), static_cast<uInt>(start.window.size()));
        }
    }
    ~GzipCursor() override { inflateEnd(&strm_); }

protected:
    std::size_t produce(char* buffer, std::size_t n, std::string* failure) override
    {
        std::size_t done = 0;
        while (done < n && !ended_) {
            if (stage_ == Stage::Header) {
                if (!readHeader(failure))
                    return done;
                continue;
            }
            if (stage_ == Stage::Trailer) {
                unsigned char trailer[8];
                if (input_.peek(input_.offset(), trailer, sizeof trailer) != sizeof trailer) {
                    *failure = "the compressed data ends too soon";
                    return done;
                }
                // A member read from its start is checked as gzip checks it.
                const auto le32 = [&](int i) {
                    // The top byte is widened first, since 0x80 shifted by 24 would not fit an
                    // int.
                    return trailer[i] | (trailer[i + 1] << 8) | (trailer[i + 2] << 16) | (static_cast<std::uint32_t>(trailer[i + 3]) << 24);
                };
                // gzip stores the size modulo 2^32, hence the cast: 5 GiB is stored as 1073741824.
                if (wholeMember_ && (le32(0) != crc_ || le32(4) != static_cast<std::uint32_t>(memberSize_))) {
                    *failure = "the compressed data is damaged (its check does not match)";
                    return done;
                }
                input_.seek(input_.offset() + 8);
                memberSeen_ = true;
                stage_ = Stage::Header;
                continue;
            }
            const bool more = input_.fill();
            // Set anew each pass: fill may have replaced the block, and take moves data().
            strm_.next_in = const_cast<Bytef*>(input_.data());
            strm_.avail_in = static_cast<uInt>(input_.available());
            strm_.next_out = reinterpret_cast<Bytef*>(buffer + done);
            strm_.avail_out = static_cast<uInt>(std::min<std::size_t>(n - done, UINT_MAX));
            const uInt room = strm_.avail_out;
            // Z_BLOCK also stops at block boundaries, the places where a restart point can be.
            const int ret = inflate(&strm_, Z_BLOCK);
            const std::size_t used = input_.available() - strm_.avail_in;
            const std::size_t made = room - strm_.avail_out;
            input_.take(used);
            // Must come before done moves, as the new bytes start at buffer + done.
            if (wholeMember_)
                crc_ = static_cast<std::uint32_t>(crc32(crc_, reinterpret_cast<const Bytef*>(buffer + done), static_cast<uInt>(made)));
            memberSize_ += made;
            done += made;
            out_ += static_cast<std::int64_t>(made);
            if (ret == Z_STREAM_END) {
                stage_ = Stage::Trailer;
                continue;
            }
            // Z_BUF_ERROR only says no progress was possible; the next pass brings input, or the
            // test below finds the file at its end.
            if (ret != Z_OK && ret != Z_BUF_ERROR) {
                *failure = std::string("the compressed data is damaged") + (strm_.msg ? std::string(" (") + strm_.msg + ")" : "");
                return done;
            }
            // inflate can still hand out held output with no input left, so only a pass that moves
            // nothing is an end too soon.
            if (!more && used == 0 && made == 0) {
                *failure = "the compressed data ends too soon";
                return done;
            }
            // Between two deflate blocks, not after the last: a point can start here.
            if ((strm_.data_type & 128) && !(strm_.data_type & 64) && points_.wants(out_, true))
                offerHere();
        }
        return done;
    }

private:
    enum class Stage { Header, Body, Trailer };

    void offerHere()
    {
        RestartPoint p;
        p.out = out_;
        p.in = input_.offset();
        // Below eight whenever the 128 flag is set, so three bits hold it; the constructor primes
        // inflate with that many.
        p.bits = strm_.data_type & 7;
        p.kind = kInBlock;
        p.window.resize(32768);
        uInt length = 0;
        if (inflateGetDictionary(&strm_, p.window.data(), &length) != Z_OK)
            return;
        p.window.resize(length);
        points_.offer(std::move(p));
    }

    // Skips a zero-terminated field from at; false when the file ends first.
    bool skipString(std::int64_t& at) const
    {
        char chunk[4096];
        for (;;) {
            const std::size_t got = input_.peek(at, chunk, sizeof chunk);
            if (got == 0)
                return false;
            if (const void* zero = std::memchr(chunk, 0, got)) {
                // One past the zero: found at chunk[5], it moves at on by 6.
                at += static_cast<const char*>(zero) - chunk + 1;
                return true;
            }
            at += static_cast<std::int64_t>(got);
        }
    }

    // Reads a member's header; at the end of the file, or at what follows the last member and
    // is no member (padding, say, which gzip ignores too), the data ends.
    bool readHeader(std::string* failure)
    {
        const std::int64_t start = input_.offset();
        unsigned char h[10];
        const std::size_t got = input_.peek(start, h, sizeof h);
        if (memberSeen_ && (got < 2 || h[0] != 0x1f || h[1] != 0x8b)) {
            ended_ = true;
            return false;
        }
        // An empty file lands here too; the right magic with fewer than ten bytes is reported as
        // too short below.
        if (got < 2 || h[0] != 0x1f || h[1] != 0x8b || (got >= 3 && h[2] != 8)) {
            *failure = "it is not gzip data";
            return false;
        }
        const auto tooShort = [&] {
            *failure = "the compressed data ends too soon";
            return false;
        };
        if (got < sizeof h)
            return tooShort();
        const unsigned flags = h[3];
        std::int64_t at = start + 10;
        if (flags & 4) {
            unsigned char x[2];
            if (input_.peek(at, x, 2) != 2)
                return tooShort();
            // Two length bytes, low one first, then the field itself: 6 and 0 skip 8 bytes.
            at += 2 + (x[0] | (x[1] << 8));
        }
        // The optional fields follow one another in the file, so at must pass each before the next
        // is looked for.
        if ((flags & 8) && !skipString(at))
            return tooShort();
        if ((flags & 16) && !skipString(at))
            return tooShort();
        if (flags & 2)
            at += 2;
        if (points_.wants(out_, false))
            points_.offer({out_, start, 0, kMember, {}});
        input_.seek(at);
        // The last member left inflate at its end; without this it would decode nothing more.
        inflateReset(&strm_);
        stage_ = Stage::Body;
        wholeMember_ = true;
        crc_ = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
        memberSize_ = 0;
        return true;
    }

    z_stream strm_{};
    Stage stage_ = Stage::Header;
    bool memberSeen_ = false;
    // Read from the member's start: its check and size can be compared at its end.
    bool wholeMember_ = false;
    std::uint32_t crc_ = 0;
    std::uint64_t memberSize_ = 0;
};

} // namespace

std::unique_ptr<Cursor> gzipCursor(const platform::ReadOnlyFile& file, const RestartPoint& start, RestartPoints& points)
{
    return std::make_unique<GzipCursor>(file, start, points);
}

} // namespace unpack
