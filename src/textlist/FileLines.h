#pragma once
#include "BlockCache.h"
#include "Encoding.h"
#include "LineIndex.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {
class ReadOnlyFile;
}

namespace textlist {

// The lines of the list: one stretch [first, end) of one file, indexed, with the encoding each
// appended part was read with. Knows no widgets; the view asks it for the text of visible lines.
class FileLines {
public:
    static constexpr std::size_t kReadBlock = 1024 * 1024;

    // Empties the list. The next append starts a new stretch wherever it begins.
    void clear();

    // Lists bytes [from, to) of an open file after what is listed, reading in bounded blocks.
    // A stretch that does not continue the listed one (other file, other offset) replaces it.
    // Returns the offset up to which bytes were actually read (less than to at a short read).
    // proceed, when given, is asked after each block with the offset reached; when it says no,
    // the listing stops at once and -1 is returned (whoever said no now owns the list).
    using Proceed = std::function<bool(std::int64_t reached)>;
    std::int64_t append(const platform::ReadOnlyFile& file, std::int64_t from, std::int64_t to, Encoding encoding,
                        const Proceed& proceed = {});

    std::int64_t lineCount() const { return index_.lineCount(); }
    std::int64_t first() const { return index_.first(); }
    std::int64_t end() const { return index_.end(); }
    const LineIndex& index() const { return index_; }
    // Which file is listed, and from which offset on each encoding was used (for a search).
    const std::string& path() const { return path_; }
    platform::FileIdentity identity() const { return identity_; }
    std::vector<std::pair<std::int64_t, Encoding>> encodingRanges() const
    {
        std::vector<std::pair<std::int64_t, Encoding>> out;
        for (const EncodedRange& r : encodings_)
            out.emplace_back(r.from, r.encoding);
        return out;
    }

    LineSpan span(std::int64_t line);
    // The text of a line, decoded with its encoding; at most maxBytes of it are read.
    QString lineText(std::int64_t line, std::size_t maxBytes);

    // Ends reading for this event: the file is not kept open between events.
    void doneReading() { cache_.close(); }

private:
    Encoding encodingAt(std::int64_t offset) const;

    struct EncodedRange {
        std::int64_t from;
        Encoding encoding;
    };
    std::string path_;
    platform::FileIdentity identity_;
    LineIndex index_;
    std::vector<EncodedRange> encodings_;
    BlockCache cache_;
};

} // namespace textlist
