/*
 * Keeps a line index over one stretch of a file and turns single lines into text on request.
 * append() feeds the bytes to the index and notes where the encoding changes, but stores no text.
 * lineText() later takes a line's span from the index, reads its bytes again through the block
 * cache and decodes them. That read can leave the file open, so doneReading() has to follow once
 * the event's lines are fetched.
 */
#include "FileLines.h"

#include "platform/CodePage.h"
#include "platform/FileAccess.h"
#include "platform/Utf8.h"

#include <algorithm>

namespace textlist {

void FileLines::clear()
{
    path_.clear();
    identity_ = {};
    index_.reset(0);
    encodings_.clear();
    cache_.clear();
}

std::int64_t FileLines::append(const platform::ReadOnlyFile& file, std::int64_t from, std::int64_t to,
                               Encoding encoding, const Proceed& proceed)
{
    const platform::FileIdentity identity = file.identity();
    if (path_ != file.path() || !(identity_ == identity) || from != index_.end()) {
        path_ = file.path();
        identity_ = identity;
        index_.reset(from);
        encodings_.clear();
        // Needed besides setFile, which keeps its blocks when path and identity are unchanged, as
        // when only the offset differs.
        cache_.clear();
        cache_.setFile(path_, identity_);
    }
    if (to <= from)
        return from;
    // A range is added only when the encoding changes, so the list stays sorted by offset, as
    // encodingAt's binary search needs.
    if (encodings_.empty() || encodings_.back().encoding != encoding)
        encodings_.push_back({from, encoding});
    cache_.invalidateFrom(from);

    std::vector<char> block(static_cast<std::size_t>(std::min<std::int64_t>(kReadBlock, to - from)));
    std::int64_t at = from;
    while (at < to) {
        const std::int64_t data = std::min(to, file.nextData(at));
        if (data > at) {
            // Where nextData skips ahead, the gap is indexed as zeros without being read.
            index_.appendZeros(data - at);
            at = data;
            if (at == to)
                break;
        }
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(block.size()), to - at));
        const std::size_t got = file.readAt(at, block.data(), want);
        index_.append(block.data(), got);
        at += static_cast<std::int64_t>(got);
        if (got < want)
            break; // the file shrank while being read; the rest is read when it is there
        // Not asked after the last block. After a no, the members may already describe another
        // listing, so nothing here touches them again.
        if (proceed && at < to && !proceed(at))
            return -1;
    }
    return at;
}

Encoding FileLines::encodingAt(std::int64_t offset) const
{
    // With ranges from 0 and from 500, offset 499 finds the first and 500 the second.
    auto it = std::upper_bound(encodings_.begin(), encodings_.end(), offset,
                               [](std::int64_t value, const EncodedRange& r) { return value < r.from; });
    if (it == encodings_.begin())
        return encodings_.empty() ? Encoding::Ansi : encodings_.front().encoding;
    return std::prev(it)->encoding;
}

LineSpan FileLines::span(std::int64_t line)
{
    return index_.line(line, cache_);
}

QString FileLines::lineText(std::int64_t line, std::size_t maxBytes)
{
    if (line < 0 || line >= lineCount())
        return {};
    const LineSpan s = span(line);
    const auto length = static_cast<std::size_t>(std::min<std::int64_t>(s.stop - s.start, static_cast<std::int64_t>(maxBytes)));
    std::string bytes(length, '\0');
    bytes.resize(cache_.read(s.start, bytes.data(), length));
    // Such a line may still grow, so its last bytes can be the start of an unfinished character;
    // the decoder is told.
    const bool openEnd = s.stop == index_.end() && index_.lastLineOpen();
    if (encodingAt(s.start) == Encoding::Utf8)
        return platform::decodeUtf8(bytes.data(), bytes.size(), !openEnd);
    return platform::CodePage::ansi().decode(bytes.data(), bytes.size());
}

} // namespace textlist
