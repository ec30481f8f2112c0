#include "LineText.h"

#include "search/ShownText.h"

namespace textlist {

QString withVisibleControls(QString text)
{
    // One rule for the list and for what the search matches.
    return search::withVisibleControls(std::move(text));
}

} // namespace textlist
