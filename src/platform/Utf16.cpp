/*
 * Converts between QString and raw UTF-16 bytes of either byte order, one byte at a time, so the
 * host's byte order and the data's alignment do not matter.
 */
#include "Utf16.h"

#include <string>

namespace platform {

QString decodeUtf16(const char* data, std::size_t size, bool bigEndian, bool keepIncompleteTail)
{
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    const std::size_t units = size / 2;
    const auto unit = [&](std::size_t i) -> char16_t {
        const unsigned char a = s[2 * i];
        const unsigned char b = s[2 * i + 1];
        return static_cast<char16_t>(bigEndian ? a << 8 | b : b << 8 | a);
    };
    // A unit yields at most one QChar, so this length suffices; truncate(n) cuts off the part
    // never filled.
    QString text(static_cast<qsizetype>(units), Qt::Uninitialized);
    QChar* out = text.data();
    qsizetype n = 0;
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t u = unit(i);
        if (QChar::isHighSurrogate(u)) {
            if (i + 1 < units && QChar::isLowSurrogate(unit(i + 1))) {
                out[n++] = QChar(u);
                out[n++] = QChar(unit(++i));
                continue;
            }
            if (i + 1 == units && !keepIncompleteTail)
                break; // its low half is still to come
            // The unit after it is not consumed but decoded in its own right: D83D 0041 gives
            // U+FFFD and then A.
            out[n++] = QChar(QChar::ReplacementCharacter);
        } else if (QChar::isLowSurrogate(u)) {
            out[n++] = QChar(QChar::ReplacementCharacter);
        } else {
            out[n++] = QChar(u);
        }
    }
    text.truncate(n);
    // The division above rounds down, so 5 bytes make two units and leave one byte over.
    if (size % 2 == 1 && keepIncompleteTail)
        text.append(QChar(QChar::ReplacementCharacter));
    return text;
}

std::string encodeUtf16(const QString& text, bool bigEndian)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()) * 2);
    // Surrogates are not checked, so a lone one is written as it stands.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const char high = static_cast<char>(u >> 8);
        const char low = static_cast<char>(u & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

} // namespace platform
