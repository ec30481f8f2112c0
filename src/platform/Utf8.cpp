/*
 * Decodes in one forward pass: the lead byte sets how many bytes must follow and which second
 * bytes are allowed, and the sequence ends as a character, as U+FFFD or, when cut off, possibly as
 * nothing.
 */
#include "Utf8.h"

namespace platform {

QString decodeUtf8(const char* data, std::size_t size, bool keepIncompleteTail)
{
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    QString text;
    text.reserve(static_cast<qsizetype>(size));
    std::size_t i = 0;
    while (i < size) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            text.append(QChar(b));
            ++i;
            continue;
        }
        int need;
        char32_t cp;
        // Narrowing the second byte is enough to keep out overlong forms, surrogates and values
        // past U+10FFFF: ED A0 would begin U+D800, so ED stops at 9F.
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            if (b == 0xE0)
                lo = 0xA0;
            if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0)
                lo = 0x90;
            if (b == 0xF4)
                hi = 0x8F;
        } else {
            // Stray continuation bytes 80 to BF land here, as do C0, C1 and F5 to FF.
            text.append(QChar(0xFFFD));
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        int got = 0;
        bool bad = false;
        while (got < need) {
            if (j >= size)
                break;
            const unsigned char c = s[j];
            const unsigned char low = got == 0 ? lo : 0x80;
            const unsigned char high = got == 0 ? hi : 0xBF;
            if (c < low || c > high) {
                bad = true;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
            ++got;
            ++j;
        }
        if (got == need) {
            if (cp >= 0x10000) {
                // U+1F600 less 0x10000 is 0xF600: its top bits 0x3D give D83D, its low ten bits
                // 0x200 give DE00.
                text.append(QChar(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10))));
                text.append(QChar(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF))));
            } else {
                text.append(QChar(static_cast<char16_t>(cp)));
            }
        } else if (!bad && !keepIncompleteTail) {
            break; // valid so far, cut off by the end: the rest is still being written
        } else {
            text.append(QChar(0xFFFD));
        }
        // After a bad byte j still points at it, so it is read again as a possible lead: E2 82 41
        // gives one U+FFFD, then A.
        i = j;
    }
    return text;
}

} // namespace platform
