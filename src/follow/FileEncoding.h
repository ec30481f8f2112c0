#pragma once
#include "platform/Encoding.h"

#include <QString>
#include <cstddef>
#include <cstdint>

namespace follow {

// How a file's text is read, as its first bytes say: a byte order mark (UTF-8, UTF-16 LE or
// BE) wins over the user's choice, and so does UTF-16 recognised without one by its zero bytes;
// otherwise the user's choice holds.
struct FileEncoding {
    enum class Source { User, ByteOrderMark, ZeroBytes };

    platform::Encoding encoding = platform::Encoding::Ansi;
    Source source = Source::User;
    std::int64_t markLength = 0; // the byte order mark's bytes, which are not listed

    bool operator==(const FileEncoding& other) const
    {
        return encoding == other.encoding && source == other.source && markLength == other.markLength;
    }
    // What the window says of it ("UTF-16 LE, from its byte order mark"); empty for the user's.
    QString note() const;
};

// How many of the first bytes are looked at for UTF-16 without a byte order mark.
constexpr std::size_t kEncodingHeadBytes = 4096;

// The encoding of a file whose first bytes are head (size of them, fewer while it is short).
FileEncoding fileEncoding(const char* head, std::size_t size, platform::Encoding chosen);

} // namespace follow
