/*
 * Fades a text colour towards its background by bisecting the mix fraction, measuring each
 * candidate with contrastRatio.
 */
#include "Contrast.h"

#include "desktop/Contrast.h"

#include <algorithm>
#include <cmath>

namespace textlist {

using desktop::contrastRatio;

namespace {

QColor mix(const QColor& a, const QColor& b, double t)
{
    // From 0 to 255 at t = 0.6 a channel becomes 153.
    const auto at = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return QColor(at(a.red(), b.red()), at(a.green(), b.green()), at(a.blue(), b.blue()));
}

} // namespace

QColor lighterText(const QColor& text, const QColor& back, double minRatio)
{
    constexpr double kMostOfTheWay = 0.6;
    if (contrastRatio(text, back) <= minRatio)
        return text;
    // Contrast falls steadily on the way to the background: bisect for where it reaches minRatio.
    double lo = 0;
    double hi = kMostOfTheWay;
    if (contrastRatio(mix(text, back, hi), back) >= minRatio)
        return mix(text, back, hi);
    for (int i = 0; i < 20; ++i) {
        const double mid = (lo + hi) / 2;
        (contrastRatio(mix(text, back, mid), back) >= minRatio ? lo : hi) = mid;
    }
    // lo starts at 0, where the ratio exceeds minRatio, and moves only to mixes that reach it; hi
    // may lie just below.
    return mix(text, back, lo);
}

} // namespace textlist
