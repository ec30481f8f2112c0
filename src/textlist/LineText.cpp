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

QString shownText(const lines::ListedLine& line, terminal::Escapes escapes)
{
    return line.gone ? goneLineMark() : search::visibleText(line.text, escapes);
}

} // namespace textlist
