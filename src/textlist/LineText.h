#pragma once
#include <QString>

namespace textlist {

// Makes control characters of a line visible: NUL, CR and the other C0 controls and DEL become
// their Control Pictures symbols (NUL -> U+2400), so no byte hides the text after it. Tabs stay.
QString withVisibleControls(QString text);

} // namespace textlist
