#include "TestFiles.h"
#include "follow/TailChecksum.h"
#include "platform/PlatformError.h"

#include <gtest/gtest.h>

namespace {

// W words, word i holding i + 1, then `extra` trailing bytes that fill no word.
std::string numberedWords(std::int64_t words, int extra = 0)
{
    std::string bytes;
    for (std::int64_t i = 0; i < words; ++i) {
        const auto v = static_cast<std::uint32_t>(i + 1);
        for (int b = 0; b < 4; ++b)
            bytes += static_cast<char>((v >> (8 * b)) & 0xFF);
    }
    return bytes + std::string(static_cast<std::size_t>(extra), '\x7F');
}

struct Case {
    std::int64_t words;
    std::int64_t start;
    std::int64_t count;
};

class TailChecksumTable : public ::testing::TestWithParam<Case> {};

TEST_P(TailChecksumTable, SumsTheMiddleSample)
{
    const Case c = GetParam();
    std::int64_t expected = 0;
    for (std::int64_t w = c.start; w < c.start + c.count; ++w)
        expected += w + 1;
    TestFolder folder;
    for (int extra : {0, 3}) { // trailing bytes are never sampled
        const std::string path = folder.write("words", numberedWords(c.words, extra));
        EXPECT_EQ(follow::TailChecksum(path), static_cast<std::int32_t>(expected)) << c.words << " words + " << extra;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TailChecksumTable,
                         ::testing::Values(Case{1, 0, 0}, Case{2, 1, 0}, Case{3, 1, 1}, Case{4, 2, 1}, Case{5, 2, 2},
                                           Case{1000, 500, 499}, Case{1002, 501, 500}, Case{2000, 1000, 500}));

TEST(TailChecksum, FilesWithoutAWordSumToZero)
{
    TestFolder folder;
    for (const char* bytes : {"", "a", "abc"})
        EXPECT_EQ(follow::TailChecksum(folder.write("tiny", bytes)), 0) << '"' << bytes << '"';
}

TEST(TailChecksum, WordsAreSignedLittleEndianAndWrapAround)
{
    TestFolder folder;
    // Words: 0, 0x7FFFFFFF, 0x7FFFFFFF, 0xFFFFFFFF (-1), then the unsampled last word.
    // Start = 5 div 2 = 2, Count = 2: words 2 and 3 -> 0x7FFFFFFF + -1.
    const std::string bytes = std::string("\0\0\0\0\xFF\xFF\xFF\x7F\xFF\xFF\xFF\x7F\xFF\xFF\xFF\xFF", 16) + "last";
    EXPECT_EQ(follow::TailChecksum(folder.write("signed", bytes)), 0x7FFFFFFE);
    // Six words, Start 3, Count 2: 0x7FFFFFFF twice wraps to -2.
    const std::string wrap = std::string(12, '\0') + std::string("\xFF\xFF\xFF\x7F\xFF\xFF\xFF\x7F", 8) + "last";
    EXPECT_EQ(follow::TailChecksum(folder.write("wrap", wrap)), -2);
}

TEST(TailChecksum, WorksPastFourGibibytes)
{
    TestFolder folder;
    const std::int64_t size = 6LL * 1024 * 1024 * 1024;
    // Start = (size / 4) / 2 words = byte 3 GiB; the words there are 5 and 7, the rest holes.
    const std::string path = folder.sparse("big", size, size / 2, std::string("\x05\0\0\0\x07\0\0\0", 8));
    EXPECT_EQ(follow::TailChecksum(path), 12);
    // Moved past 4 GiB: an 8 GiB file samples from byte 4 GiB.
    const std::int64_t bigger = 8LL * 1024 * 1024 * 1024 + 8;
    const std::string path2 = folder.sparse("bigger", bigger, (bigger / 4 / 2) * 4, std::string("\x09\0\0\0", 4));
    EXPECT_EQ(follow::TailChecksum(path2), 9);
}

TEST(TailChecksum, AFileThatCannotBeOpenedThrows)
{
    TestFolder folder;
    EXPECT_THROW(follow::TailChecksum(folder.path("missing")), platform::PlatformError);
}

} // namespace
