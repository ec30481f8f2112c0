#pragma once
#include "platform/Encoding.h"

#include <QString>
#include <cstddef>

namespace search {

// Makes control characters of a line visible: NUL, CR and the other C0 controls and DEL become
// their Control Pictures symbols (NUL -> U+2400), so no byte hides the text after it. Tabs stay.
QString withVisibleControls(QString text);

// A line's bytes as the list shows them: decoded with the encoding they were listed with,
// control characters made visible. openEnd: the bytes end the open last line, or a line cut at
// the shown length, whose unfinished UTF-8 character is left out rather than shown as U+FFFD.
QString shownText(const char* data, std::size_t size, platform::Encoding encoding, bool openEnd);

// What the list shows (and copies, and matches) for a line whose listed bytes are gone.
QString goneLineMark();

} // namespace search
