#pragma once
#include "TextSelection.h"
#include "lines/ListedRows.h"
#include "terminal/Escapes.h"

#include <QString>
#include <cstdint>

namespace textlist {

// What the list copies of the rows it shows, knowing no widget: the text of each row as shown
// (the gone-line mark for a row whose bytes are gone), lines read up to maxLineBytes each.

// The selected text (selection in rows), LF between rows.
QString selectedText(lines::ListedRows& rows, const TextSelection& selection, terminal::Escapes escapes,
                     std::int64_t maxLineBytes);
// The text of every row, LF between them.
QString allText(lines::ListedRows& rows, terminal::Escapes escapes, std::int64_t maxLineBytes);
// How many bytes of the file the selection covers: exact for 8-bit text and ASCII, an estimate
// within a small factor for other UTF-8 (columns are UTF-16 units). A row whose bytes are gone
// counts as its mark.
std::int64_t selectedBytes(lines::ListedRows& rows, const TextSelection& selection);

} // namespace textlist
