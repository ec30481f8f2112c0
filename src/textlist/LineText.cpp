#include "LineText.h"

namespace textlist {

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

QString goneLineMark()
{
    return QStringLiteral("[line no longer in the log]");
}

QString shownText(const ListedLine& line)
{
    return line.gone ? goneLineMark() : withVisibleControls(line.text);
}

} // namespace textlist
