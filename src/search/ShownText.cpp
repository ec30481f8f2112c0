#include "ShownText.h"

#include "platform/CodePage.h"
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

QString shownText(const char* data, std::size_t size, textlist::Encoding encoding, bool openEnd)
{
    if (encoding == textlist::Encoding::Utf8)
        return withVisibleControls(platform::decodeUtf8(data, size, !openEnd));
    return withVisibleControls(platform::CodePage::ansi().decode(data, size));
}

} // namespace search
