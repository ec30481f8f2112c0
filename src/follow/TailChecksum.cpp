/*
 * Samples a log from its middle word on, so that growth shifts the sampled range as well as adding
 * data.
 */
#include "TailChecksum.h"

#include "platform/FileAccess.h"

#include <algorithm>

namespace follow {

std::int32_t TailChecksum(const std::string& path)
{
    const platform::ReadOnlyFile file(path);
    return TailChecksum(file, file.size());
}

std::int32_t TailChecksum(const platform::ReadOnlyFile& file, std::int64_t size)
{
    constexpr std::int64_t kMaxWords = 500;
    const std::int64_t words = size / 4;
    // With 4000 bytes, words is 1000, start 500 and count min(499, 500) = 499, so bytes 2000 to
    // 3995 are summed. Below 12 bytes, or after a large shrink, count is not positive.
    const std::int64_t start = words / 2;
    // The size is taken again: the writer may have changed it meanwhile.
    const std::int64_t count = std::min(file.size() / 4 - 1 - start, kMaxWords);
    if (count <= 0)
        return 0;

    unsigned char buffer[kMaxWords * 4];
    const std::size_t got = file.readAt(start * 4, buffer, static_cast<std::size_t>(count * 4));
    std::uint32_t sum = 0;
    // After a short read, only the whole words that arrived are summed.
    for (std::size_t i = 0; i + 4 <= got; i += 4)
        sum += static_cast<std::uint32_t>(buffer[i]) | static_cast<std::uint32_t>(buffer[i + 1]) << 8 |
               static_cast<std::uint32_t>(buffer[i + 2]) << 16 | static_cast<std::uint32_t>(buffer[i + 3]) << 24;
    return static_cast<std::int32_t>(sum);
}

} // namespace follow
