#pragma once
#include <QFont>
#include <QStringList>

class QWidget;

namespace desktop {

// Gives control (a label or a button, anything with a "text" property) a font in which it
// needs at most room pixels of width to show each of texts whole: its own font when that fits,
// otherwise a narrower one (a condensed stretch) and only then a smaller one; the narrowest and
// smallest tried when none fits. The control's text is left as it was. Returns the font. The
// result is remembered for the run: the same kind of control, font, texts and room get it again.
QFont fitTextToRoom(QWidget* control, const QStringList& texts, int room);

} // namespace desktop
