#pragma once
#include <QColor>

namespace textlist {

// Text drawn lighter than `text` on `back`, to set lines apart without making them hard to
// read: as far towards the background as keeps minRatio, and at most part of the way. Text that
// has less contrast than that already stays as it is.
QColor lighterText(const QColor& text, const QColor& back, double minRatio = 4.5);

} // namespace textlist
