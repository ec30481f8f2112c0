#include "FileEncoding.h"

#include <algorithm>

namespace follow {

namespace {

// Whether the head reads as UTF-16 in this byte order by its zero bytes, as text that is mostly
// ASCII shows: one byte of a unit is often zero, the other seldom, and the units with a zero
// hold text (printable ASCII, tabs, line ends, escapes), not the small numbers of a binary record.
bool looksLikeUtf16(const unsigned char* s, std::size_t size, bool bigEndian)
{
    const std::size_t units = size / 2;
    if (units < 2)
        return false;
    std::size_t zeroHigh = 0;
    std::size_t zeroLow = 0;
    std::size_t nonText = 0;
    for (std::size_t i = 0; i < units; ++i) {
        const unsigned char high = bigEndian ? s[2 * i] : s[2 * i + 1];
        const unsigned char low = bigEndian ? s[2 * i + 1] : s[2 * i];
        zeroLow += low == 0;
        if (high != 0)
            continue;
        ++zeroHigh;
        const bool text = (low >= 0x20 && low != 0x7F) || low == '\t' || low == '\n' || low == '\r' || low == 0x1B ||
                          low == '\f';
        nonText += !text;
    }
    // At least half the units are ASCII, far fewer have a zero in the other byte, and almost
    // all ASCII units are text.
    return zeroHigh >= 2 && zeroHigh * 2 >= units && zeroLow * 8 <= zeroHigh && nonText * 64 <= zeroHigh;
}

} // namespace

QString FileEncoding::note() const
{
    if (source == Source::User)
        return {};
    const QString name = encoding == platform::Encoding::Utf8      ? QStringLiteral("UTF-8")
                         : encoding == platform::Encoding::Utf16Le ? QStringLiteral("UTF-16 LE")
                         : encoding == platform::Encoding::Utf16Be ? QStringLiteral("UTF-16 BE")
                                                                   : QStringLiteral("ANSI");
    return source == Source::ByteOrderMark ? QStringLiteral("%1, from its byte order mark").arg(name)
                                           : QStringLiteral("%1, recognised").arg(name);
}

FileEncoding fileEncoding(const char* head, std::size_t size, platform::Encoding chosen)
{
    const auto* s = reinterpret_cast<const unsigned char*>(head);
    using E = platform::Encoding;
    if (size >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF)
        return {E::Utf8, FileEncoding::Source::ByteOrderMark, 3};
    if (size >= 2 && s[0] == 0xFF && s[1] == 0xFE)
        return {E::Utf16Le, FileEncoding::Source::ByteOrderMark, 2};
    if (size >= 2 && s[0] == 0xFE && s[1] == 0xFF)
        return {E::Utf16Be, FileEncoding::Source::ByteOrderMark, 2};
    const std::size_t looked = std::min(size, kEncodingHeadBytes);
    if (looksLikeUtf16(s, looked, false))
        return {E::Utf16Le, FileEncoding::Source::ZeroBytes, 0};
    if (looksLikeUtf16(s, looked, true))
        return {E::Utf16Be, FileEncoding::Source::ZeroBytes, 0};
    return {chosen, FileEncoding::Source::User, 0};
}

} // namespace follow
