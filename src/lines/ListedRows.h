#pragma once
#include "FileLines.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace lines {

// Rows a list shows from lines listed elsewhere (a merged view of several logs), instead of
// from a FileLines of its own. Each row is one listed line of one source, read through that
// source's own list, so what it shows is exactly the bytes listed there or the gone-line mark.
class ListedRows {
public:
    virtual ~ListedRows() = default;
    virtual std::int64_t rowCount() const = 0;
    // The row's text as rowText of a FileLines gives it, maybe led by its source's name.
    virtual ListedLine rowText(std::int64_t row, std::size_t maxBytes) = 0;
    // How many bytes rows [first, last] take with a line end each (gone lines count as their
    // mark): bounds what copying them costs.
    virtual std::int64_t bytesOfRows(std::int64_t first, std::int64_t last) = 0;
    // The row's number in its own log (1 for the log's first line), and the largest of them.
    virtual std::int64_t lineNumber(std::int64_t row) const = 0;
    virtual std::int64_t largestLineNumber() const = 0;
    // Which source a row comes from (0, 1, ...), and that source's name.
    virtual int sourceOf(std::int64_t row) const = 0;
    virtual QString sourceName(int source) const = 0;
    // How many columns of the row's text come before its line's own text (its source's name).
    virtual int leadOf(std::int64_t /*row*/) const { return 0; }
};

} // namespace lines
