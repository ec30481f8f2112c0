/*
 * Lists a growing byte range of a file as lines, and turns line numbers back into decoded text.
 * beginAppend decides whether a range continues the current stretch or starts a new one; the bytes
 * then arrive through the read loop of append or as a worker's pieces through splice. Both routes
 * feed the line index and the listed bytes with their digests in step, so the two end at the same
 * offset. Reading a line goes the other way: the index finds its span through the block cache,
 * whose source is the listed bytes, and the encoding recorded for its start decodes it.
 */
#include "FileLines.h"
#include "PieceListing.h"
#include "ReadAhead.h"

#include "platform/CodePage.h"
#include "platform/FileAccess.h"
#include "platform/Utf16.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cstring>

namespace lines {

namespace {

// Length of the mark at the file's start if it is the one belonging to encoding, else 0. A file
// shorter than the mark has none yet, and a UTF-8 mark in a file listed as ANSI stays in the text.
std::int64_t byteOrderMark(const platform::ReadOnlyFile& file, platform::Encoding encoding)
{
    char head[3] = {};
    const std::size_t got = file.readAt(0, head, sizeof head);
    const auto is = [&](const char* mark, std::size_t length) {
        return got >= length && std::memcmp(head, mark, length) == 0;
    };
    switch (encoding) {
    case platform::Encoding::Utf8:
        return is("\xEF\xBB\xBF", 3) ? 3 : 0;
    case platform::Encoding::Utf16Le:
        return is("\xFF\xFE", 2) ? 2 : 0;
    case platform::Encoding::Utf16Be:
        return is("\xFE\xFF", 2) ? 2 : 0;
    case platform::Encoding::Ansi:
        break;
    }
    return 0;
}

} // namespace

// Drops this list's references only: a snapshot shares the file and the listed bytes and keeps
// them alive for a running search.
void FileLines::clear()
{
    path_.clear();
    identity_ = {};
    index_.reset(0);
    bytes_.reset();
    encodings_.clear();
    cache_.clear();
    file_.reset();
}

std::int64_t FileLines::beginAppend(const platform::ReadOnlyFile& file, std::int64_t from, std::int64_t to,
                                    platform::Encoding encoding)
{
    // The byte order mark of the encoding is no text: a listing from within it (the file's
    // start, or a mark listed in pieces) starts after it.
    if (from < 3) {
        // With a 3-byte mark and to at 2, from becomes 2 and nothing is listed; the next call,
        // from 2, moves on to 3 and starts the stretch there.
        const std::int64_t mark = byteOrderMark(file, encoding);
        if (from < mark)
            from = std::min(to, mark);
    }
    const platform::FileIdentity identity = file.identity();
    // Text whose lines end otherwise (UTF-16 after bytes) is another listing too.
    if (!file_ || path_ != file.path() || !(identity_ == identity) || from != index_.end() ||
        !(index_.ends() == LineEnds(encoding))) {
        clear();
        path_ = file.path();
        identity_ = identity;
        file_ = file.duplicate();
        index_.reset(from, encoding);
        bytes_ = std::make_shared<ListedBytes>(file_, from, keptLimit_);
        cache_.setWaitsForCopy(false); // a paint reads through it: never held up by a search
        cache_.setSource(bytes_);
    }
    // Comes after the reset above, so a range without bytes still replaces a stretch it does not
    // continue.
    if (to <= from)
        return from;
    // One entry per change of encoding, in rising order of from, as encodingAt's binary search
    // needs. Two entries share an offset when the first listed nothing; the later one then counts.
    if (encodings_.empty() || encodings_.back().encoding != encoding)
        encodings_.push_back({from, encoding});
    cache_.invalidateFrom(from);
    bytes_->expectEnd(to);

    return from;
}

// Needs a beginAppend since the last clear(), as bytes_ is null without one.
FileLines::Seed FileLines::seed() const
{
    return {index_.continuation(), bytes_->continuation(), bytes_->keepFrom()};
}

bool FileLines::splice(const ListedPiece& piece)
{
    // The piece must start where the list ends, and its digests and index must reach the same
    // offset, or the next piece would fit one part but not the other.
    if (!bytes_ || piece.from != index_.end() || piece.digests.end != piece.index.end)
        return false;
    // What is checked here leaves both parts as they were when the piece does not fit.
    if (!bytes_->splice(piece.digests, piece.keptAt, piece.kept))
        return false;
    index_.splice(piece.index);
    cache_.invalidateFrom(piece.from);
    return true;
}

std::int64_t FileLines::append(const platform::ReadOnlyFile& file, std::int64_t from, std::int64_t to,
                               platform::Encoding encoding, std::int64_t& reached, const Proceed& proceed,
                               ReadAhead* ahead)
{
    reached = from = beginAppend(file, from, to, encoding);
    if (to <= from)
        return from;
    const auto blockSize = static_cast<std::size_t>(std::min<std::int64_t>(kReadBlock, to - from));
    std::vector<char> block(ahead ? 0 : blockSize);
    // An alias, so the caller sees the progress even when a read throws.
    std::int64_t& at = reached;
    // A big listing reserves its checkpoints once, projected from its first blocks.
    constexpr std::int64_t kProjectAfter = 4 * kReadBlock;
    // (Not where the size is known only at the end: a compressed log.)
    bool projected = to - from < 4 * kProjectAfter || to >= platform::kSizeNotKnown;
    const std::size_t checkpointsBefore = index_.checkpointCount();
    while (at < to) {
        if (!projected && at - from >= kProjectAfter) {
            // If the first 4 MiB of 1 GiB made 100 checkpoints, the other 1020 MiB project to 255
            // * 100 * 1.05 = 26775, reserved with 64 to spare.
            index_.expectMore(to - at, at - from, index_.checkpointCount() - checkpointsBefore);
            projected = true;
        }
        // Bytes before the next data are a hole, listed as NULs without a read; the hole may run
        // past to, hence the min.
        const std::int64_t data = std::min(to, file.nextData(at));
        if (data > at) {
            index_.appendZeros(data - at);
            bytes_->appendZeros(data - at);
            at = data;
            if (at == to)
                break;
        }
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(blockSize), to - at));
        std::size_t got = 0;
        // A read-ahead supplies its own buffer and must deliver want bytes a time, since fewer
        // count as a short read and end the listing.
        const char* bytes = ahead ? ahead->read(at, got) : block.data();
        if (!ahead)
            got = file.readAt(at, block.data(), want);
        index_.append(bytes, got);
        bytes_->append(bytes, got);
        at += static_cast<std::int64_t>(got);
        if (got < want)
            break; // the file shrank while being read; the rest is read when it is there
        // No member is touched after a refusal, because proceed may have let someone else clear or
        // refill the list. It is not asked once to is reached.
        if (proceed && at < to && !proceed(at))
            return -1;
    }
    return at;
}

bool FileLines::sameBytes(FileLines& other, std::int64_t from, std::int64_t to)
{
    if (from < first() || from < other.first() || to > end() || to > other.end())
        return false;
    constexpr auto kBlock = static_cast<std::int64_t>(BlockCache::kBlockSize);
    std::vector<char> mine;
    std::vector<char> theirs;
    for (std::int64_t at = from; at < to;) {
        // Up to the next block boundary, so a range starting mid-block is aligned after one step
        // and whole blocks can be compared by digest.
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(to - at, kBlock - at % kBlock));
        if (at % kBlock == 0 && n == BlockCache::kBlockSize) {
            const std::optional<std::uint64_t> a = bytes_->wholeBlockDigest(at / kBlock);
            const std::optional<std::uint64_t> b = other.bytes_->wholeBlockDigest(at / kBlock);
            // If either side has no digest for the block, both are read and compared below.
            if (a && b) {
                if (*a != *b)
                    return false;
                at += kBlock;
                continue;
            }
        }
        mine.resize(n);
        theirs.resize(n);
        if (cache_.read(at, mine.data(), n) != n || other.cache_.read(at, theirs.data(), n) != n ||
            std::memcmp(mine.data(), theirs.data(), n) != 0)
            return false;
        at += static_cast<std::int64_t>(n);
    }
    return true;
}

bool FileLines::tailIntact() const
{
    return !bytes_ || bytes_->tailIntact();
}

ListSnapshot FileLines::snapshot(std::int64_t fromLine) const
{
    ListSnapshot s;
    s.path = path_;
    s.identity = identity_;
    s.encodings = encodings_;
    s.end = index_.end();
    s.file = file_;
    s.bytes = bytes_;
    // A negative line would come before the first checkpoint, where tail() has nothing to start
    // from.
    s.index = index_.tail(std::max<std::int64_t>(0, fromLine));
    return s;
}

// With entries from 0 and from 500, offset 499 gets the first and 500 the second. An offset before
// the first entry gets the first, and an empty list gives ANSI.
platform::Encoding encodingAt(const std::vector<EncodedFrom>& encodings, std::int64_t offset)
{
    auto it = std::upper_bound(encodings.begin(), encodings.end(), offset,
                               [](std::int64_t value, const EncodedFrom& r) { return value < r.from; });
    if (it == encodings.begin())
        return encodings.empty() ? platform::Encoding::Ansi : encodings.front().encoding;
    return std::prev(it)->encoding;
}

std::optional<LineSpan> FileLines::span(std::int64_t line)
{
    return index_.line(line, cache_);
}

ListedLine FileLines::lineText(std::int64_t line, std::size_t maxBytes)
{
    return readListedLine(index_, cache_, encodings_, line, maxBytes);
}

ListedLine readListedLine(const LineIndex& index, ByteSource& source, const std::vector<EncodedFrom>& encodings,
                          std::int64_t line, std::size_t maxBytes)
{
    ListedLine out;
    // A line number outside the list gives empty text that is not marked gone.
    if (line < 0 || line >= index.lineCount())
        return out;
    const std::optional<LineSpan> s = index.line(line, source);
    if (!s) {
        out.gone = true;
        return out;
    }
    const std::int64_t size = s->stop - s->start;
    // Chosen by the line's start, so a line that runs across a change of encoding is decoded whole
    // with the earlier one.
    const platform::Encoding encoding = encodingAt(encodings, s->start);
    if (platform::isUtf16(encoding))
        maxBytes -= maxBytes % 2; // never half a code unit
    out.cut = size > static_cast<std::int64_t>(maxBytes);
    const auto length = static_cast<std::size_t>(std::min<std::int64_t>(size, static_cast<std::int64_t>(maxBytes)));
    std::string bytes(length, '\0');
    // A short read means the listed bytes can no longer be had, so no partial text is returned.
    if (source.read(s->start, bytes.data(), length) != length) {
        out.gone = true;
        return out;
    }
    // The open last line, which may end with half a UTF-16 unit that its span leaves out.
    const bool openEnd = index.lastLineOpen() && s->stop >= index.end() - (platform::isUtf16(encoding) ? 1 : 0);
    // The decoders get false for an open or cut line, which may stop inside a multi-byte character
    // or a surrogate pair.
    if (platform::isUtf16(encoding))
        out.text = platform::decodeUtf16(bytes.data(), bytes.size(), encoding == platform::Encoding::Utf16Be,
                                         !openEnd && !out.cut);
    else if (encoding == platform::Encoding::Utf8)
        out.text = platform::decodeUtf8(bytes.data(), bytes.size(), !openEnd && !out.cut);
    else
        out.text = platform::CodePage::ansi().decode(bytes.data(), bytes.size());
    return out;
}

} // namespace lines
