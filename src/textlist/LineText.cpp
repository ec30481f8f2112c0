#include "LineText.h"

#include "search/ShownText.h"

namespace textlist {

QString withVisibleControls(QString text)
{
    // One rule for the list and for what the search matches.
    return search::withVisibleControls(std::move(text));
}

QString goneLineMark()
{
    return search::goneLineMark();
}

QString shownText(const lines::ListedLine& line)
{
    return line.gone ? goneLineMark() : withVisibleControls(line.text);
}

} // namespace textlist
