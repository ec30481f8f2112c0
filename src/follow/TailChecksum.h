#pragma once
#include <cstdint>
#include <string>

namespace platform {
class ReadOnlyFile;
}

namespace follow {

// A cheap sample that changes as a log grows: the wrap-around sum of up to 500 little-endian
// signed 32-bit words from the middle word of the file on, never including its last whole
// word. At most 2000 bytes are read. A file with no word to sample sums to 0. The file is
// opened read-only, never blocking its writer; failing to open or read it throws PlatformError.
std::int32_t TailChecksum(const std::string& path);
// The same over a file already open, whose size was just taken (the size is taken again
// before the read, as the writer may have changed it meanwhile).
std::int32_t TailChecksum(const platform::ReadOnlyFile& file, std::int64_t size);

} // namespace follow
