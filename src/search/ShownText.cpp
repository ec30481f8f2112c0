/*
 * Decodes a line's bytes by their encoding, then removes escape sequences if they are hidden and
 * swaps the remaining control characters for visible symbols. In an 8-bit encoding, a line of
 * plain ASCII returns early after one scan.
 */
#include "ShownText.h"

#include "lines/GoneMark.h"
#include "platform/CodePage.h"
#include "platform/Utf16.h"
#include "platform/Utf8.h"

namespace search {

QString withVisibleControls(QString text)
{
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 && u != '\t')
            c = QChar(static_cast<char16_t>(0x2400 + u));
        else if (u == 0x7F)
            c = QChar(static_cast<char16_t>(0x2421));
    }
    return text;
}

QString visibleText(QString text, terminal::Escapes escapes)
{
    // Escapes go first: withVisibleControls would turn ESC (0x1B) into U+241B, and no sequence
    // could be recognised after that.
    if (escapes == terminal::Escapes::Hidden && text.contains(QChar(0x1B)))
        text = terminal::withoutEscapes(text);
    return withVisibleControls(std::move(text));
}

QString shownText(const char* data, std::size_t size, platform::Encoding encoding, bool openEnd,
                  terminal::Escapes escapes)
{
    // UTF-16 has to be handled before the ASCII scan, since the bytes 0x41 0x42 pass that scan yet
    // form one UTF-16 character.
    if (platform::isUtf16(encoding))
        return visibleText(platform::decodeUtf16(data, size, encoding == platform::Encoding::Utf16Be, !openEnd),
                           escapes);
    // Printable ASCII (and tabs) reads the same in every 8-bit encoding: the common case, made quick.
    std::size_t i = 0;
    while (i < size && ((data[i] >= 0x20 && data[i] < 0x7F) || data[i] == '\t'))
        ++i;
    if (i == size)
        return QString::fromLatin1(data, static_cast<qsizetype>(size));
    if (encoding == platform::Encoding::Utf8)
        return visibleText(platform::decodeUtf8(data, size, !openEnd), escapes);
    return visibleText(platform::CodePage::ansi().decode(data, size), escapes);
}

QString goneLineMark()
{
    return lines::goneLineMark();
}

} // namespace search
