#pragma once
#include "FileLines.h"

#include <QString>
#include <cstdint>

namespace lines {

struct CopyPlan;
class ListingPart;
class RowsListener;

// The rows a list shows, read-only, as a view is given a model: a log's own listed lines, the
// rows a filter chose of other rows, or the lines of several logs merged. Each row is one listed
// line read through its log's own list, so what it shows is exactly the bytes listed there or
// the gone-line mark. The view reads rows only when it needs them; nothing here is per row.
class ListedRows {
public:
    virtual ~ListedRows() = default;
    virtual std::int64_t rowCount() const = 0;
    // The row's text as rowText of a FileLines gives it, maybe led by its source's name.
    virtual ListedLine rowText(std::int64_t row, std::size_t maxBytes) = 0;
    // The bytes of one row as listed, without its line end (a gone line counts as its mark).
    virtual std::int64_t rowBytes(std::int64_t row) = 0;
    // How many bytes rows [first, last] take with a line end each (gone lines count as their
    // mark, or the whole listing bounds them): bounds what copying them costs.
    virtual std::int64_t bytesOfRows(std::int64_t first, std::int64_t last) = 0;
    // The row's number in its own log (1 for the log's first line), and the largest of them.
    virtual std::int64_t lineNumber(std::int64_t row) const = 0;
    virtual std::int64_t largestLineNumber() const = 0;
    // Whether the rows come from several sources (a merged view), which a row comes from
    // (0, 1, ...), and that source's name.
    virtual bool hasSources() const { return false; }
    virtual int sourceOf(std::int64_t /*row*/) const { return 0; }
    virtual QString sourceName(int /*source*/) const { return {}; }
    // How many columns of the row's text come before its line's own text (its source's name).
    virtual int leadOf(std::int64_t /*row*/) const { return 0; }

    // The rows of the list these rows were chosen from (a filter's), and back: the line a row
    // shows, the shown row at or nearest after a line. The same numbers for any other rows.
    virtual std::int64_t lineCount() const { return rowCount(); }
    virtual std::int64_t lineAt(std::int64_t row) const { return row; }
    virtual std::int64_t rowOfLine(std::int64_t line) const { return line; }
    // Lines are left out between this row and the one above it (a filter's context groups).
    virtual bool gapBefore(std::int64_t /*row*/) const { return false; }

    // Adds rows [first, last] to plan as the lines of the lists they are read from, for a worker
    // to copy them; false when they cannot be read so (they are copied on the window's thread).
    virtual bool planRows(std::int64_t /*first*/, std::int64_t /*last*/, CopyPlan& /*plan*/) { return false; }

    // Tells of listed bytes found gone by the reads since the last call (a log's listing).
    virtual void reportGone() {}
    // What only a log's own listing has (its progress, the part shown while it is indexed);
    // null for other rows.
    virtual ListingPart* listingPart() { return nullptr; }
    // Who hears of changes the rows make of themselves (a listing's appends, Clear); the owner
    // of rows that change only when it says so tells the view itself (rowsChanged,
    // rowsReplaced). One listener at a time; null when none.
    virtual void setListener(RowsListener* /*listener*/) {}
};

// What a view hears from rows that change by themselves: a log's listing.
class RowsListener {
public:
    // Emptied (Clear, Open, a relisting), or rows added at the end once everyone heard of them.
    virtual void rowsCleared() = 0;
    virtual void rowsAppended() = 0;
    // More rows with no move asked for (a listing getting further, a part grown), or only what
    // is painted changed (gone bytes found, progress).
    virtual void rowsGrown() = 0;
    virtual void rowsRepaint() = 0;
    // A big stretch is indexed from now on, its end held; another part of it is about to
    // replace the one held, or has replaced it.
    virtual void partStarted() = 0;
    virtual void partAboutToReplace() = 0;
    enum class Sight { Shifted, Start, End, Row };
    virtual void partReplaced(Sight sight, std::int64_t shift) = 0;

protected:
    ~RowsListener() = default;
};

// What a view shows of a log's own listing beyond its rows: a Clear waiting for a listing, the
// notice of listed bytes gone, the progress of a listing or of its index, and while a big
// stretch is indexed on a worker the part of it held (see follow::Listing for each call).
class ListingPart {
public:
    virtual bool clearPending() const = 0;
    virtual bool bytesGone() const = 0;
    virtual QString goneNotice() const = 0;
    struct Progress {
        std::int64_t from = 0;
        std::int64_t at = 0;
        std::int64_t to = 0;
    };
    virtual bool showsProgress() const = 0;
    virtual Progress progress() const = 0;
    virtual int indexedPercent() const = 0;
    virtual void setScreenLines(int lines) = 0;

    virtual bool isIndexing() const = 0;
    virtual bool indexCountsOnly() const = 0;
    virtual bool isReplacing() const = 0;
    // Whether the part held is read from a file (a stretch's part can be listed anew).
    virtual bool hasFile() const = 0;
    // The stretch [indexingFrom, indexTarget) being indexed, and the bytes [partFirst, partEnd)
    // of it held; whether the part held starts where the stretch does.
    virtual std::int64_t indexingFrom() const = 0;
    virtual std::int64_t indexTarget() const = 0;
    virtual std::int64_t partFirst() const = 0;
    virtual std::int64_t partEnd() const = 0;
    virtual bool shownFromStart() const = 0;
    virtual bool showMoreBefore() = 0;
    virtual bool showMoreAfter() = 0;
    virtual void showIndexedStart() = 0;
    virtual void showIndexedEnd() = 0;
    virtual void showIndexedAt(std::int64_t offset) = 0;
    // How many lines more are read at a time past either side of the part held.
    virtual std::int64_t moreLines() const = 0;

protected:
    ~ListingPart() = default;
};

} // namespace lines
