#include "lines/ReadAhead.h"
#include "platform/FileAccess.h"
#include "platform/PlatformError.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <string>

#include "TestFiles.h"

namespace {

constexpr std::size_t kBlock = 4096;

std::string numberedBytes(std::size_t size)
{
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < size; ++i)
        bytes += std::to_string(i) + (i % 7 == 0 ? "\r\n" : "\n");
    bytes.resize(size);
    return bytes;
}

// What read() hands out at offset, as a string.
std::string readAt(lines::ReadAhead& ahead, std::int64_t offset)
{
    std::size_t got = 0;
    const char* bytes = ahead.read(offset, got);
    return {bytes, got};
}

} // namespace

// Read front to back, skipping ahead (a hole) and going back, the blocks handed out are the
// file's bytes there, up to the end asked for or the file's end, whichever comes first.
TEST(ReadAhead, HandsOutTheFilesBytesWhereverItIsAsked)
{
    TestFolder folder;
    const std::string bytes = numberedBytes(10 * kBlock + 123);
    const platform::ReadOnlyFile file(folder.write("app.log", bytes));
    struct Case {
        const char* name;
        std::int64_t to;
        std::vector<std::int64_t> offsets;
    };
    const std::int64_t size = static_cast<std::int64_t>(bytes.size());
    const std::vector<Case> cases = {
        {"front to back", size, {0, 4096, 8192, 12288, 16384, 20480, 24576, 28672, 32768, 36864, 40960}},
        {"a hole skipped, then back", size, {0, 4096, 20000, 24096, 0, 4096}},
        {"an end within the file", 9000, {0, 4096, 8192}},
        {"an end past the file (it shrank)", size + 5000, {36864, 40960}},
        {"one offset asked twice", size, {4096, 4096, 8192}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines::ReadAhead ahead(file, c.to, kBlock);
        for (std::int64_t offset : c.offsets) {
            const std::int64_t end = std::min({offset + static_cast<std::int64_t>(kBlock), c.to, size});
            EXPECT_EQ(readAt(ahead, offset), bytes.substr(static_cast<std::size_t>(offset),
                                                          static_cast<std::size_t>(end - offset)))
                << "at " << offset;
        }
    }
}

// A read that fails is thrown where its block is asked for, not before.
TEST(ReadAhead, ThrowsAReadErrorWhereItsBlockIsAskedFor)
{
    TestFolder folder;
    const std::string bytes = numberedBytes(6 * kBlock);
    const platform::ReadOnlyFile file(folder.write("app.log", bytes));
    platform::setReadFault([](const std::string&, std::int64_t offset) { return offset >= 3 * 4096 ? EIO : 0; });
    {
        lines::ReadAhead ahead(file, static_cast<std::int64_t>(bytes.size()), kBlock);
        EXPECT_EQ(readAt(ahead, 0), bytes.substr(0, kBlock));
        EXPECT_EQ(readAt(ahead, 4096), bytes.substr(kBlock, kBlock));
        EXPECT_EQ(readAt(ahead, 8192), bytes.substr(2 * kBlock, kBlock));
        EXPECT_THROW(readAt(ahead, 12288), platform::PlatformError);
    }
    platform::setReadFault({});
}
