#pragma once
#include "BlockCache.h"
#include "LineIndex.h"
#include "ListSnapshot.h"
#include "ListedBytes.h"
#include "platform/Encoding.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class ReadOnlyFile;
}

namespace lines {

class ReadAhead;
struct ListedPiece;

// One line as the list has it: its text decoded with its encoding, or gone when the bytes that
// were listed for it are no longer in the file (rewritten or truncated since).
struct ListedLine {
    QString text;
    bool gone = false;
    bool cut = false; // longer than was asked for: text holds its beginning
};

// Line `line` of index, its bytes read from source, decoded with the encoding its start was
// listed with; at most maxBytes are read. The list and its searches read lines alike through it.
ListedLine readListedLine(const LineIndex& index, ByteSource& source, const std::vector<EncodedFrom>& encodings,
                          std::int64_t line, std::size_t maxBytes);
// The encoding the byte at offset was listed with.
platform::Encoding encodingAt(const std::vector<EncodedFrom>& encodings, std::int64_t offset);

// The lines of the list: one stretch [first, end) of one file, indexed, with the encoding each
// appended part was read with and a digest of every block as listed. Keeps the listed file open
// for as long as it holds lines of it (a rotated or deleted log goes on reading as it was
// listed) and releases it on clear() or when another stretch replaces this one. Knows no
// widgets; the view asks it for the text of visible lines.
class FileLines {
public:
    static constexpr std::size_t kReadBlock = 1024 * 1024;

    // Empties the list and releases the file. The next append starts a new stretch.
    void clear();

    // Lists bytes [from, to) of an open file after what is listed, reading in bounded blocks.
    // From the file's start, the byte order mark of encoding, if the file has one, is skipped.
    // A stretch that does not continue the listed one (other file, other offset) replaces it.
    // Returns the offset up to which bytes were actually read (less than to at a short read).
    // reached follows the listing block by block, so after a read error (PlatformError, thrown
    // on) it still tells how far the list got. proceed, when given, is asked after each block
    // with the offset reached; when it says no, the listing stops at once and -1 is returned
    // (whoever said no now owns the list).
    // ahead, when given, reads the file's bytes for it, on a thread of its own.
    using Proceed = std::function<bool(std::int64_t reached)>;
    std::int64_t append(const platform::ReadOnlyFile& file, std::int64_t from, std::int64_t to,
                        platform::Encoding encoding, std::int64_t& reached, const Proceed& proceed = {},
                        ReadAhead* ahead = nullptr);

    // The same listing carried on by a worker (see PieceListing): beginAppend readies the list
    // as append() would and returns where the bytes are to be read from (past a byte order
    // mark); seed() is what the worker goes on from; each piece it hands back is spliced in
    // (false, and nothing changed, when it does not continue this list). The list stands then
    // exactly as if append() had listed those bytes.
    std::int64_t beginAppend(const platform::ReadOnlyFile& file, std::int64_t from, std::int64_t to,
                             platform::Encoding encoding);
    struct Seed {
        LineIndex index;
        BlockDigests digests;
        std::int64_t keepFrom = 0;
    };
    Seed seed() const;
    bool splice(const ListedPiece& piece);

    std::int64_t lineCount() const { return index_.lineCount(); }
    std::int64_t first() const { return index_.first(); }
    std::int64_t end() const { return index_.end(); }
    const LineIndex& index() const { return index_; }
    std::size_t digestBytes() const { return bytes_ ? bytes_->digestBytes() : 0; }
    // Which file is listed, held open for as long as the list has lines of it.
    const std::string& path() const { return path_; }
    std::shared_ptr<const platform::ReadOnlyFile> file() const { return file_; }
    // What a background search of the listed lines from fromLine on needs of the list (see
    // search/FileSearch.h).
    ListSnapshot snapshot(std::int64_t fromLine = 0) const;
    // The listed bytes: one object for as long as this listing goes on (none when empty).
    const std::shared_ptr<ListedBytes>& listedBytes() const { return bytes_; }
    platform::FileIdentity identity() const { return identity_; }

    // Where line lies in the file; none when its bytes are gone.
    std::optional<LineSpan> span(std::int64_t line);
    // The text of a line, decoded with its encoding; at most maxBytes of it are read.
    ListedLine lineText(std::int64_t line, std::size_t maxBytes);
    // How many listed lines start before offset, a line start of the list; none when it is
    // not one or the bytes before it cannot be had.
    std::optional<std::int64_t> linesBefore(std::int64_t offset) { return index_.linesBefore(offset, cache_); }
    // Whether both lists hold bytes [from, to) and read them alike (each checked against its
    // own digests; whole blocks both listed are compared by their digests, unread).
    bool sameBytes(FileLines& other, std::int64_t from, std::int64_t to);

    // How many of the last listed bytes are kept in memory, for when the file no longer holds
    // them (a truncated log); takes effect from the next stretch listed.
    void setKeptBytes(std::size_t bytes) { keptLimit_ = bytes; }
    std::size_t keptLimit() const { return keptLimit_; }
    std::size_t keptBytes() const { return bytes_ ? bytes_->keptBytes() : 0; }
    // The rotated copy that listed lines are read from, since the log no longer holds them.
    std::string rotatedCopy() const { return bytes_ ? bytes_->copyPath() : std::string(); }
    // Some listed bytes were found rewritten or truncated in the file, by the list or a search.
    bool bytesGone() const { return bytes_ && bytes_->moved(); }
    // How many listed blocks could be read from nowhere (their lines show as gone).
    std::uint64_t goneBlocks() const { return bytes_ ? bytes_->goneBlocks() : 0; }
    // Reads the listed file's last listed block afresh and tells whether it still holds what
    // was listed (true for an empty list).
    bool tailIntact() const;

private:
    std::string path_;
    platform::FileIdentity identity_;
    std::shared_ptr<const platform::ReadOnlyFile> file_;
    LineIndex index_;
    std::shared_ptr<ListedBytes> bytes_;
    std::size_t keptLimit_ = ListedBytes::kKeptBytes;
    std::vector<EncodedFrom> encodings_;
    BlockCache cache_;
};

} // namespace lines
