/*
 * Recognises compressed files by comparing their first bytes with each format's fixed start. The
 * path overload opens the file, the file overload reads its head, and the byte overload decides; a
 * std::exception on the way ends as Plain.
 */
#include "Format.h"

#include "platform/FileAccess.h"

#include <cstring>

namespace unpack {

Format formatOf(const unsigned char* head, std::size_t size)
{
    const auto starts = [&](const char* magic, std::size_t n) { return size >= n && std::memcmp(head, magic, n) == 0; };
    if (starts("\x1f\x8b\x08", 3)) // deflate is the only method gzip defines
        return Format::Gzip;
    // The literal is split because the 7 would otherwise be read as part of the hex escape.
    if (starts("\xfd" "7zXZ\0", 6))
        return Format::Xz;
    if (starts("\x28\xb5\x2f\xfd", 4))
        return Format::Zstd;
    // "BZh", the block size digit, then a block's or the end's magic.
    if (size >= 10 && starts("BZh", 3) && head[3] >= '1' && head[3] <= '9' &&
        (std::memcmp(head + 4, "\x31\x41\x59\x26\x53\x59", 6) == 0 || std::memcmp(head + 4, "\x17\x72\x45\x38\x50\x90", 6) == 0))
        return Format::Bzip2;
    return Format::Plain;
}

Format formatOf(const platform::ReadOnlyFile& file)
{
    // Ten bytes cover the longest test, bzip2's: four of header and six of magic.
    unsigned char head[10];
    try {
        // The count read goes along, so a shorter file is not compared past its bytes.
        return formatOf(head, file.readAt(0, head, sizeof head));
    } catch (const std::exception&) {
        return Format::Plain;
    }
}

Format formatOfPath(const std::string& path)
{
    try {
        const std::unique_ptr<platform::ReadOnlyFile> file = platform::ReadOnlyFile::openIfFile(path);
        return file ? formatOf(*file) : Format::Plain;
    } catch (const std::exception&) {
        return Format::Plain;
    }
}

const char* formatName(Format format)
{
    switch (format) {
    case Format::Gzip: return "gzip";
    case Format::Xz: return "xz";
    case Format::Zstd: return "zstd";
    case Format::Bzip2: return "bzip2";
    case Format::Plain: break;
    }
    return "";
}

} // namespace unpack
