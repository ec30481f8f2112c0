#pragma once
#include <cstddef>
#include <string>

namespace platform {
class ReadOnlyFile;
}

namespace unpack {

// How a file's bytes are stored, told by its first bytes whatever its name says.
enum class Format { Plain, Gzip, Xz, Zstd, Bzip2 };

Format formatOf(const unsigned char* head, std::size_t size);
// The format of an open file, from its first bytes (Plain when it cannot be read).
Format formatOf(const platform::ReadOnlyFile& file);
// The format of the file at path; Plain when there is none or it cannot be read.
Format formatOfPath(const std::string& path);
// The format's name as a user knows it ("gzip"); empty for Plain.
const char* formatName(Format format);

} // namespace unpack
