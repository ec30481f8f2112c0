#pragma once
#include "platform/Encoding.h"
#include "terminal/Escapes.h"

#include <QString>
#include <cstddef>

namespace search {

// Makes control characters of a line visible: NUL, CR and the other C0 controls and DEL become
// their Control Pictures symbols (NUL -> U+2400), so no byte hides the text after it. Tabs stay.
QString withVisibleControls(QString text);

// A decoded line as the list shows it: its escape sequences left out when they are hidden (see
// terminal::withoutEscapes), then its control characters made visible.
QString visibleText(QString text, terminal::Escapes escapes);

// A line's bytes as the list shows them: decoded with the encoding they were listed with, then
// as visibleText. openEnd: the bytes end the open last line, or a line cut at the shown length,
// whose unfinished UTF-8 character is left out rather than shown as U+FFFD.
QString shownText(const char* data, std::size_t size, platform::Encoding encoding, bool openEnd,
                  terminal::Escapes escapes);

// What the list shows (and copies, and matches) for a line whose listed bytes are gone.
QString goneLineMark();

} // namespace search
