#pragma once

namespace platform {

// How a stretch of a file's bytes becomes text: the locale's 8-bit code page, UTF-8, or UTF-16
// in either byte order (which a file chooses by its byte order mark or its zero bytes; the
// user's choice is one of the first two).
enum class Encoding { Ansi, Utf8, Utf16Le, Utf16Be };

inline bool isUtf16(Encoding e)
{
    return e == Encoding::Utf16Le || e == Encoding::Utf16Be;
}

} // namespace platform
