#include "Cursor.h"

#include <algorithm>
#include <bzlib.h>
#include <climits>
#include <cstring>

namespace unpack {

namespace {

constexpr std::uint64_t kBlockMagic = 0x314159265359;
constexpr std::uint64_t kEndMagic = 0x177245385090;
constexpr std::uint64_t kMagicMask = (std::uint64_t(1) << 48) - 1;

// Bits appended one field at a time, most significant first, as bzip2 writes them.
class BitWriter {
public:
    explicit BitWriter(std::vector<char>& out) : out_(out) {}
    void put(std::uint64_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            if (used_ % 8 == 0)
                out_.push_back(0);
            if ((value >> i) & 1)
                out_.back() = static_cast<char>(out_.back() | (0x80 >> (used_ % 8)));
            ++used_;
        }
    }
    // The bits [from, from + count) of data, data's first byte holding bit 0.
    void copy(const unsigned char* data, std::int64_t from, std::int64_t count)
    {
        // Whole bytes shifted into place, then the rest bit by bit.
        const int shift = static_cast<int>(from % 8);
        const std::int64_t bytes = used_ % 8 == 0 ? count / 8 : 0;
        const unsigned char* in = data + from / 8;
        for (std::int64_t i = 0; i < bytes; ++i)
            out_.push_back(static_cast<char>(shift == 0 ? in[i] : (in[i] << shift) | (in[i + 1] >> (8 - shift))));
        used_ += bytes * 8;
        for (std::int64_t b = from + bytes * 8; b < from + count; ++b)
            put((data[b / 8] >> (7 - b % 8)) & 1, 1);
    }

private:
    std::vector<char>& out_;
    std::int64_t used_ = 0;
};

// Blocks of bzip2 streams, each unpacked on its own: a block's data does not depend on the
// blocks before it, so every block start (found by its magic, at any bit) is a restart point.
// Each is given to libbz2 as a stream of one block with the block's check as the stream's.
class Bzip2Cursor : public Cursor {
public:
    Bzip2Cursor(const platform::ReadOnlyFile& file, const RestartPoint& start, RestartPoints& points)
        : Cursor(file, start, points), streamSeen_(start.in > 0)
    {
        if (start.kind > 0) { // a block of a stream with level kind
            level_ = start.kind;
            bit_ = start.in * 8 + start.bits;
        } else {
            bit_ = start.in * 8;
        }
    }
    ~Bzip2Cursor() override { endBlock(); }

protected:
    std::size_t produce(char* buffer, std::size_t n, std::string* failure) override
    {
        std::size_t done = 0;
        while (done < n && !ended_) {
            if (!inBlock_) {
                if (!nextBlock(failure))
                    return done;
                continue;
            }
            strm_.next_out = buffer + done;
            strm_.avail_out = static_cast<unsigned>(std::min<std::size_t>(n - done, UINT_MAX));
            const unsigned room = strm_.avail_out;
            const int ret = BZ2_bzDecompress(&strm_);
            const std::size_t made = room - strm_.avail_out;
            done += made;
            out_ += static_cast<std::int64_t>(made);
            if (ret == BZ_STREAM_END) {
                endBlock();
                continue;
            }
            if (ret != BZ_OK || (made == 0 && strm_.avail_in == 0)) {
                *failure = ret == BZ_MEM_ERROR ? "not enough memory to unpack" : "the compressed data is damaged";
                return done;
            }
        }
        return done;
    }

private:
    void endBlock()
    {
        if (inBlock_)
            BZ2_bzDecompressEnd(&strm_);
        inBlock_ = false;
    }

    // The bytes of the file from byte on, up to n (fewer at its end), into bytes_.
    std::size_t load(std::int64_t byte, std::size_t n)
    {
        loadedFrom_ = byte;
        bytes_.resize(n + 8);
        const std::size_t got = input_.peek(byte, bytes_.data(), n);
        std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(got), bytes_.end(), 0);
        return got;
    }

    // 48 bits at bit of the file, in bytes_ (loaded to cover them).
    std::uint64_t bitsAt(std::int64_t bit) const
    {
        const std::size_t at = static_cast<std::size_t>(bit / 8 - loadedFrom_);
        std::uint64_t word = 0;
        for (int i = 0; i < 8; ++i)
            word = (word << 8) | bytes_[at + static_cast<std::size_t>(i)];
        return (word >> (16 - bit % 8)) & kMagicMask;
    }

    // The first block or end magic at or after bit; -1 where the file ends first.
    std::int64_t findMagic(std::int64_t bit, bool& isEnd)
    {
        constexpr std::size_t kScan = 1024 * 1024;
        for (std::int64_t from = bit;;) {
            const std::size_t got = load(from / 8, kScan);
            if (got < 6)
                return -1;
            const std::int64_t last = (loadedFrom_ + static_cast<std::int64_t>(got)) * 8 - 48;
            for (std::int64_t b = from; b <= last; ++b) {
                const std::uint64_t v = bitsAt(b);
                if (v == kBlockMagic || v == kEndMagic) {
                    isEnd = v == kEndMagic;
                    return b;
                }
            }
            if (got < kScan)
                return -1;
            from = last + 1;
        }
    }

    bool startStream(std::string* failure)
    {
        const std::int64_t byte = (bit_ + 7) / 8;
        unsigned char head[4];
        const std::size_t got = input_.peek(byte, head, sizeof head);
        const bool isStream = got == sizeof head && head[0] == 'B' && head[1] == 'Z' && head[2] == 'h' &&
                              head[3] >= '1' && head[3] <= '9';
        if (!isStream && streamSeen_) { // the end, or what follows the last stream (bzip2 ignores it too)
            ended_ = true;
            return false;
        }
        if (!isStream) {
            *failure = "it is not bzip2 data";
            return false;
        }
        level_ = head[3] - '0';
        bit_ = (byte + 4) * 8;
        wholeStream_ = true;
        combined_ = 0;
        return true;
    }

    // Starts unpacking the block at bit_, or moves past the stream's end to the next stream.
    bool nextBlock(std::string* failure)
    {
        for (;;) {
            if (level_ == 0 && !startStream(failure))
                return false;
            const auto loaded = static_cast<std::int64_t>(load(bit_ / 8, 16));
            if (loaded * 8 < bit_ % 8 + 48) {
                *failure = "the compressed data ends too soon";
                return false;
            }
            const std::uint64_t magic = bitsAt(bit_);
            if (magic == kEndMagic) { // the stream's check follows, then padding to a byte
                if (loaded * 8 < bit_ % 8 + 80) {
                    *failure = "the compressed data ends too soon";
                    return false;
                }
                // A stream read from its start is checked as bzip2 checks it.
                if (wholeStream_ && ((bitsAt(bit_ + 48) >> 16) & 0xffffffff) != combined_) {
                    *failure = "the compressed data is damaged (its check does not match)";
                    return false;
                }
                bit_ += 48 + 32;
                level_ = 0;
                streamSeen_ = true;
                continue;
            }
            if (magic != kBlockMagic) {
                *failure = "the compressed data is damaged";
                return false;
            }
            break;
        }
        const std::int64_t start = bit_;
        bool isEnd = false;
        const std::int64_t end = findMagic(start + 48, isEnd);
        if (end < 0) {
            *failure = "the compressed data ends too soon";
            return false;
        }
        if (points_.wants(out_, false))
            points_.offer({out_, start / 8, static_cast<int>(start % 8), level_, {}});
        // The block as a stream of its own: header, the block, the end with the block's check.
        load(start / 8, static_cast<std::size_t>((end + 48 - start) / 8 + 2));
        const std::uint64_t check = (bitsAt(start + 48) >> 16) & 0xffffffff;
        combined_ = ((combined_ << 1) | (combined_ >> 31)) ^ static_cast<std::uint32_t>(check);
        block_.clear();
        BitWriter writer(block_);
        writer.put('B', 8);
        writer.put('Z', 8);
        writer.put('h', 8);
        writer.put('0' + static_cast<unsigned>(level_), 8);
        writer.copy(bytes_.data(), start % 8, end - start);
        writer.put(kEndMagic, 48);
        writer.put(check, 32);
        strm_ = bz_stream{};
        if (BZ2_bzDecompressInit(&strm_, 0, 0) != BZ_OK) {
            *failure = "not enough memory to unpack";
            return false;
        }
        inBlock_ = true;
        strm_.next_in = block_.data();
        strm_.avail_in = static_cast<unsigned>(block_.size());
        bit_ = end;
        return true;
    }

    bz_stream strm_{};
    bool inBlock_ = false;
    bool streamSeen_ = false;
    int level_ = 0;        // of the stream being read; 0 between streams
    std::int64_t bit_ = 0; // where the next block (or the stream's end) starts, in bits
    std::vector<char> block_;
    std::vector<unsigned char> bytes_;
    std::int64_t loadedFrom_ = 0;
    // Read from the stream's start: the stream's check, made of its blocks' checks, can be
    // compared at its end.
    bool wholeStream_ = false;
    std::uint32_t combined_ = 0;
};

} // namespace

std::unique_ptr<Cursor> bzip2Cursor(const platform::ReadOnlyFile& file, const RestartPoint& start, RestartPoints& points)
{
    return std::make_unique<Bzip2Cursor>(file, start, points);
}

} // namespace unpack
