#pragma once
#include <cstdint>
#include <string>

namespace core {

// A cheap sample that changes as a log grows: the wrap-around sum of up to 500 little-endian
// signed 32-bit words from the middle word of the file on, never including its last whole
// word. At most 2000 bytes are read. A file with no word to sample sums to 0. The file is
// opened read-only, never blocking its writer; failing to open or read it throws PlatformError.
std::int32_t TailChecksum(const std::string& path);

} // namespace core
