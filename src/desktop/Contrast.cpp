#include "Contrast.h"

#include <algorithm>
#include <cmath>

namespace desktop {

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

QColor mixed(const QColor& from, const QColor& to, double share)
{
    const auto channel = [share](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * share)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

} // namespace

double relativeLuminance(const QColor& colour)
{
    const QColor c = colour.toRgb();
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool isLight(const QColor& colour)
{
    return contrastRatio(colour, Qt::black) >= contrastRatio(colour, Qt::white);
}

QColor clearestOn(const QColor& back)
{
    return isLight(back) ? QColor(Qt::black) : QColor(Qt::white);
}

QColor readableOn(const QColor& text, const QColor& back, double least)
{
    const QColor from = text.toRgb();
    const QColor end = clearestOn(back);
    least = std::min(least, contrastRatio(end, back));
    if (contrastRatio(from, back) >= least)
        return from;
    // The luminance moves one way toward the end, so along the way the text starts to read
    // once and then keeps reading: the least share that reads, by halving.
    double low = 0;
    double high = 1;
    for (int i = 0; i < 16; ++i) {
        const double share = (low + high) / 2;
        (contrastRatio(mixed(from, end, share), back) >= least ? high : low) = share;
    }
    QColor found = mixed(from, end, high);
    if (contrastRatio(found, back) < least) // rounding to whole channels fell short
        found = end;
    return found;
}

} // namespace desktop
