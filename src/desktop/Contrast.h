#pragma once
#include <QColor>

namespace desktop {

// The least contrast at which text reads (WCAG 2, level AA for normal text).
constexpr double kReadableContrast = 4.5;
// What a text colour is made to reach: its strokes, smoothed at their edges, show a little
// less than the pen has.
constexpr double kTextContrast = 5.0;

// WCAG 2 relative luminance of a colour, 0 (black) to 1 (white), from its sRGB channels.
double relativeLuminance(const QColor& colour);
// (L1 + 0.05) / (L2 + 0.05) with L1 the lighter: 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);
// Black reads better on it than white does.
bool isLight(const QColor& colour);
// Black or white, whichever reads better on back.
QColor clearestOn(const QColor& back);
// text itself when it reads on back; otherwise the least change of it toward black or white
// (whichever reads better on back) that reaches least. Black or white always reaches 4.58:1,
// and least is capped there.
QColor readableOn(const QColor& text, const QColor& back, double least = kTextContrast);

} // namespace desktop
