#pragma once
#include "lines/FileLines.h"
#include "terminal/Escapes.h"

#include <QString>

namespace textlist {

// Makes control characters of a line visible: NUL, CR and the other C0 controls and DEL become
// their Control Pictures symbols (NUL -> U+2400), so no byte hides the text after it. Tabs stay.
QString withVisibleControls(QString text);

// What stands in the list for a line whose listed bytes are no longer in the file: drawn dimmed,
// and copied as this text, never as other bytes or as a blank line.
QString goneLineMark();

// A line's text as the list shows and copies it: its text without its escape sequences when they
// are hidden, with visible controls; or the mark.
QString shownText(const lines::ListedLine& line, terminal::Escapes escapes);

} // namespace textlist
