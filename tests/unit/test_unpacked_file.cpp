/*
 * Checks that logs packed with gzip, xz, zstd or bzip2 read as if they were plain text. Helpers
 * make log text from a seed and pack it into concatenated streams with the compression libraries
 * themselves, so the expected bytes are at hand. The tests that take a Packer open the result
 * through unpack::openLog and compare reads with that text, first on whole data, then on damaged
 * data. Two further tests cover opening a path again and telling the format from the first bytes.
 * Order matters in them: a size is expected only once a read has reached the end.
 */
#include "TestFiles.h"
#include "follow/DisplayStep.h"
#include "platform/PlatformError.h"
#include "unpack/UnpackedFile.h"

#include <gtest/gtest.h>

#include <bzlib.h>
#include <lzma.h>
#include <random>
#include <zlib.h>
#include <zstd.h>

namespace {

using unpack::Format;

// Log lines of varied length and content: compressible, but not to nothing.
std::string logText(std::size_t size, unsigned seed)
{
    // The standard fixes the numbers this engine gives for a seed, and plain % is used on them, so
    // a failure repeats with the same text.
    std::mt19937 random(seed);
    static const char* const words[] = {"INFO", "WARN", "ERROR", "request", "done", "user=", "id=", "took", "ms", "retry"};
    std::string text;
    for (std::int64_t line = 0; text.size() < size; ++line) {
        text += "2026-12-16 20:" + std::to_string(line % 60) + " ";
        // Counts down to and including 0: a draw of 0 still gives one word, a draw of 11 gives
        // twelve.
        for (int w = static_cast<int>(random() % 12); w >= 0; --w) {
            text += words[random() % 10];
            text += std::to_string(random() % 100000);
            text += ' ';
        }
        text += '\n';
    }
    // The loop ends with the line that reaches size, so this cuts to the exact length, often in
    // the middle of a line.
    text.resize(size);
    return text;
}

std::string gzip(const std::string& data)
{
    z_stream s{};
    // 31 is 15 window bits plus 16, which makes zlib write a gzip header and trailer instead of
    // its own.
    deflateInit2(&s, 1, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&s, static_cast<uLong>(data.size())) + 64, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    // The whole input must go through in one call, which is why the buffer is sized from
    // deflateBound.
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

std::string xz(const std::string& data)
{
    std::string out(lzma_stream_buffer_bound(data.size()), '\0');
    // The encoder starts writing at this position and moves it to the end of the stream, so it
    // must begin at 0.
    std::size_t size = 0;
    EXPECT_EQ(lzma_easy_buffer_encode(0, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()),
                                      data.size(), reinterpret_cast<std::uint8_t*>(out.data()), &size, out.size()),
              LZMA_OK);
    out.resize(size);
    return out;
}

std::string zstd(const std::string& data)
{
    ZSTD_CCtx* c = ZSTD_createCCtx();
    // zstd adds no checksum unless asked. With it, a changed byte that still decodes can be
    // noticed.
    ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
    std::string out(ZSTD_compressBound(data.size()), '\0');
    const std::size_t size = ZSTD_compress2(c, out.data(), out.size(), data.data(), data.size());
    ZSTD_freeCCtx(c);
    EXPECT_FALSE(ZSTD_isError(size));
    out.resize(size);
    return out;
}

std::string bzip2(const std::string& data)
{
    // bzip2 asks for room for the input plus 1% plus 600 bytes. The 600 matters for tiny inputs,
    // where 1% is nothing.
    std::string out(data.size() + data.size() / 100 + 600, '\0');
    // Goes in as the room in the buffer and comes back as the packed length.
    auto size = static_cast<unsigned>(out.size());
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()), static_cast<unsigned>(data.size()), 1, 0, 0),
              BZ_OK);
    out.resize(size);
    return out;
}

struct Packer {
    Format format;
    std::string (*pack)(const std::string&);
    std::size_t part; // bytes of text a stream (member, frame)
};

const Packer kPackers[] = {
    {Format::Gzip, gzip, 13 * 1024 * 1024}, // restart points inside a member
    {Format::Xz, xz, 1536 * 1024},
    {Format::Zstd, zstd, 1536 * 1024},
    {Format::Bzip2, bzip2, 1536 * 1024},
};

// Text in three concatenated streams, as several compressors (and cat) make them.
std::string packedParts(const Packer& p, const std::string& text)
{
    std::string packed;
    // substr shortens the last piece to what is left. The text's length sets the number of
    // streams: the damaged data, of two parts, gets two.
    for (std::size_t at = 0; at < text.size(); at += p.part)
        packed += p.pack(text.substr(at, p.part));
    return packed;
}

std::string readAll(const platform::ReadOnlyFile& file, std::size_t block)
{
    std::string out;
    std::string buffer(block, '\0');
    for (;;) {
        const std::size_t got = file.readAt(static_cast<std::int64_t>(out.size()), buffer.data(), block);
        out.append(buffer.data(), got);
        // Only a short read ends the loop, so a text that is an exact multiple of block takes one
        // more read, which gets 0 bytes.
        if (got < block)
            return out;
    }
}

class UnpackedFileTest : public ::testing::TestWithParam<Packer> {};

TEST_P(UnpackedFileTest, ReadsTheUnpackedBytesInOrderAndAtRandomOffsets)
{
    const Packer& p = GetParam();
    // The last stream is shorter than the other two. For xz the text is 3 * 1572864 - 12345 =
    // 4706247 bytes.
    const std::string text = logText(3 * p.part - 12345, 7);
    TestFolder folder;
    const std::string path = folder.write("rotated.log.1", packedParts(p, text)); // the name says nothing
    const std::shared_ptr<platform::ReadOnlyFile> file = unpack::openLog(path);
    const auto* unpacked = dynamic_cast<const unpack::UnpackedFile*>(file.get());
    ASSERT_NE(unpacked, nullptr);
    EXPECT_EQ(unpacked->format(), p.format);
    EXPECT_EQ(file->size(), platform::kSizeNotKnown); // not unpacked yet
    ASSERT_EQ(readAll(*file, 1024 * 1024), text);
    EXPECT_EQ(file->size(), static_cast<std::int64_t>(text.size()));
    EXPECT_TRUE(unpacked->failure().empty());
    EXPECT_GT(unpacked->restartPoints(), 2u);
    // For the xz text the limit is 65536 + 4706247 / 125 = 103185 bytes.
    EXPECT_LE(unpacked->restartBytes(), 64 * 1024 + text.size() / 125); // 8 MB a GB

    // Another handle, as a search has: random reads, forwards and backwards, from the points.
    const std::shared_ptr<platform::ReadOnlyFile> other = file->duplicate();
    std::mt19937 random(11);
    for (int i = 0; i < 40; ++i) {
        // Offsets may lie up to 99 bytes past the end, where a read must give nothing. substr
        // would throw there, hence the condition in the check below.
        const std::size_t at = random() % (text.size() + 100);
        const std::size_t n = 1 + random() % 300000;
        std::string got(n, '\0');
        got.resize(other->readAt(static_cast<std::int64_t>(at), got.data(), n));
        ASSERT_EQ(got, at < text.size() ? text.substr(at, n) : std::string()) << "at " << at << " n " << n;
    }
}

TEST_P(UnpackedFileTest, DamagedOrCutShortDataStopsReadsWithAPlainError)
{
    const Packer& p = GetParam();
    const std::string text = logText(p.part * 2, 3);
    const std::string packed = packedParts(p, text);
    std::string flipped = packed;
    // The two streams pack to about the same size, so three quarters in is around the middle of
    // the second one.
    flipped[flipped.size() * 3 / 4] ^= 0x55;
    // Cut in half, cut inside the closing bytes of the last stream, one byte changed, and little
    // more than a header, which must still be enough to tell the format.
    const std::string cases[] = {packed.substr(0, packed.size() / 2), packed.substr(0, packed.size() - 3), flipped,
                                 packed.substr(0, 12)};
    TestFolder folder;
    for (const std::string& bytes : cases) {
        const std::string path = folder.write("damaged", bytes);
        const std::shared_ptr<platform::ReadOnlyFile> file = unpack::openLog(path);
        const auto* unpacked = dynamic_cast<const unpack::UnpackedFile*>(file.get());
        ASSERT_NE(unpacked, nullptr);
        std::string read;
        try {
            // If this throws, read stays empty, so the checks after the handler have to hold for a
            // throw as well as for a short read.
            read = readAll(*file, 1024 * 1024);
        } catch (const platform::PlatformError& e) {
            EXPECT_NE(std::string(e.what()).find("Cannot unpack"), std::string::npos) << e.what();
        }
        EXPECT_LT(read.size(), text.size());
        EXPECT_NE(unpacked->failure().find(path), std::string::npos) << "size " << bytes.size();
        // The address tells which case this is, so the loop must take the elements by reference.
        // Index 2 is the changed byte, after which wrong text may come out before a checksum is
        // reached.
        if (&bytes != &cases[2]) { // cut short: what was handed out is the text
            EXPECT_EQ(read, text.substr(0, read.size()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, UnpackedFileTest, ::testing::ValuesIn(kPackers),
                         [](const auto& test) { return std::string(unpack::formatName(test.param.format)); });

TEST(UnpackedFileReopen, TheSameFileOpenedAgainGoesOnWithWhatWasFound)
{
    const std::string text = logText(300000, 5);
    TestFolder folder;
    const std::string path = folder.write("a.log.gz", gzip(text));
    std::shared_ptr<platform::ReadOnlyFile> first = unpack::openLog(path);
    // Reading to the end is what makes the size known for the opening that follows.
    ASSERT_EQ(readAll(*first, 65536), text);
    // As the next display step opens it while the list holds the first: its size is known.
    EXPECT_EQ(unpack::openLog(path)->size(), static_cast<std::int64_t>(text.size()));
    // Another file at the path is another file.
    const std::string other = logText(1000, 6);
    folder.write("a.log.gz", gzip(other));
    const std::shared_ptr<platform::ReadOnlyFile> changed = unpack::openLog(path);
    EXPECT_EQ(changed->size(), platform::kSizeNotKnown);
    EXPECT_EQ(readAll(*changed, 65536), other);
    // Held until here so that both later openings happen while the finished reading of the old
    // content is still alive.
    first.reset();
}

TEST(UnpackFormat, IsToldByTheFirstBytesNotTheName)
{
    TestFolder folder;
    EXPECT_EQ(unpack::formatOfPath(folder.write("a.log", gzip("x\n"))), Format::Gzip);
    EXPECT_EQ(unpack::formatOfPath(folder.write("b", xz("x\n"))), Format::Xz);
    EXPECT_EQ(unpack::formatOfPath(folder.write("c.gz", zstd("x\n"))), Format::Zstd);
    EXPECT_EQ(unpack::formatOfPath(folder.write("d.txt", bzip2("x\n"))), Format::Bzip2);
    // Starts like a bzip2 header, block size digit included, but no bzip2 block follows, so three
    // or four matching bytes must not decide.
    EXPECT_EQ(unpack::formatOfPath(folder.write("e.gz", "BZh9 is how this line starts\n")), Format::Plain);
    EXPECT_EQ(unpack::formatOfPath(folder.write("f.xz", "")), Format::Plain);
    // A plain log is opened as it is.
    const std::shared_ptr<platform::ReadOnlyFile> plain = unpack::openLog(folder.write("g.log.gz", "plain\n"));
    EXPECT_EQ(dynamic_cast<const unpack::UnpackedFile*>(plain.get()), nullptr);
}

} // namespace
