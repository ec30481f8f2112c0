#include "LineLayout.h"

#include <algorithm>

namespace textlist {

qreal CharAdvances::of(QChar c) const
{
    const char16_t u = c.unicode();
    qreal* slot = u < 256 ? &latin1_[u] : (u >= 0x2400 && u < 0x2440) ? &symbols_[u - 0x2400] : nullptr;
    if (!slot)
        return metrics_.horizontalAdvance(c);
    if (*slot < 0)
        *slot = metrics_.horizontalAdvance(c);
    return *slot;
}

LineLayout::LineLayout(const QString& text, const CharAdvances& advances)
{
    const QFontMetricsF& metrics = advances.metrics();
    const qreal tabStop = 8 * advances.of(QLatin1Char(' '));
    x_.reserve(static_cast<std::size_t>(text.size()) + 1);
    qreal x = 0;
    x_.push_back(0);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\t')) {
            x = (static_cast<int>(x / tabStop) + 1) * tabStop;
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            x += metrics.horizontalAdvance(text.mid(i, 2));
            x_.push_back(x); // the low half shares the pair's right edge
            ++i;
        } else {
            x += advances.of(c);
        }
        x_.push_back(x);
    }
}

int LineLayout::columnAt(qreal px) const
{
    const auto it = std::lower_bound(x_.begin(), x_.end(), px);
    if (it == x_.end())
        return size();
    const int right = static_cast<int>(it - x_.begin());
    if (right == 0)
        return 0;
    return (px - x_[right - 1] < x_[right] - px) ? right - 1 : right;
}

} // namespace textlist
