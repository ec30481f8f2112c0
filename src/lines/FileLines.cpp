#include "FileLines.h"

#include "platform/CodePage.h"
#include "platform/FileAccess.h"
#include "platform/Utf8.h"

#include <algorithm>

namespace lines {

void FileLines::clear()
{
    path_.clear();
    identity_ = {};
    index_.reset(0);
    digests_.reset(0);
    encodings_.clear();
    cache_.clear();
    file_.reset();
}

std::int64_t FileLines::append(const platform::ReadOnlyFile& file, std::int64_t from, std::int64_t to,
                               platform::Encoding encoding, std::int64_t& reached, const Proceed& proceed)
{
    reached = from;
    const platform::FileIdentity identity = file.identity();
    if (!file_ || path_ != file.path() || !(identity_ == identity) || from != index_.end()) {
        clear();
        path_ = file.path();
        identity_ = identity;
        file_ = file.duplicate();
        index_.reset(from);
        digests_.reset(from);
        cache_.setFile(file_, &digests_);
    }
    if (to <= from)
        return from;
    if (encodings_.empty() || encodings_.back().encoding != encoding)
        encodings_.push_back({from, encoding});
    cache_.invalidateFrom(from);

    std::vector<char> block(static_cast<std::size_t>(std::min<std::int64_t>(kReadBlock, to - from)));
    std::int64_t& at = reached;
    while (at < to) {
        const std::int64_t data = std::min(to, file.nextData(at));
        if (data > at) {
            index_.appendZeros(data - at);
            digests_.appendZeros(data - at);
            at = data;
            if (at == to)
                break;
        }
        const auto want =
            static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(block.size()), to - at));
        const std::size_t got = file.readAt(at, block.data(), want);
        index_.append(block.data(), got);
        digests_.append(block.data(), got);
        at += static_cast<std::int64_t>(got);
        if (got < want)
            break; // the file shrank while being read; the rest is read when it is there
        if (proceed && at < to && !proceed(at))
            return -1;
    }
    return at;
}

bool FileLines::tailIntact() const
{
    if (!file_ || index_.end() == index_.first())
        return true;
    const std::int64_t block = (index_.end() - 1) / static_cast<std::int64_t>(BlockDigests::kBlockSize);
    std::vector<char> bytes(BlockDigests::kBlockSize);
    std::int64_t from = 0;
    std::int64_t to = 0;
    digests_.listedPart(block, from, to);
    const std::int64_t start = block * static_cast<std::int64_t>(BlockDigests::kBlockSize);
    const std::size_t got = file_->readAt(start, bytes.data(), static_cast<std::size_t>(to - start));
    return digests_.matches(block, bytes.data(), got);
}

ListSnapshot FileLines::snapshot() const
{
    ListSnapshot s;
    s.path = path_;
    s.identity = identity_;
    for (const EncodedRange& r : encodings_)
        s.encodings.push_back({r.from, r.encoding});
    s.end = index_.end();
    s.file = file_;
    return s;
}

platform::Encoding FileLines::encodingAt(std::int64_t offset) const
{
    auto it = std::upper_bound(encodings_.begin(), encodings_.end(), offset,
                               [](std::int64_t value, const EncodedRange& r) { return value < r.from; });
    if (it == encodings_.begin())
        return encodings_.empty() ? platform::Encoding::Ansi : encodings_.front().encoding;
    return std::prev(it)->encoding;
}

std::optional<LineSpan> FileLines::span(std::int64_t line)
{
    return index_.line(line, cache_);
}

ListedLine FileLines::lineText(std::int64_t line, std::size_t maxBytes)
{
    ListedLine out;
    if (line < 0 || line >= lineCount())
        return out;
    const std::optional<LineSpan> s = span(line);
    if (!s) {
        out.gone = true;
        return out;
    }
    const std::int64_t size = s->stop - s->start;
    out.cut = size > static_cast<std::int64_t>(maxBytes);
    const auto length = static_cast<std::size_t>(std::min<std::int64_t>(size, static_cast<std::int64_t>(maxBytes)));
    std::string bytes(length, '\0');
    if (cache_.read(s->start, bytes.data(), length) != length) {
        out.gone = true;
        return out;
    }
    const bool openEnd = s->stop == index_.end() && index_.lastLineOpen();
    if (encodingAt(s->start) == platform::Encoding::Utf8)
        out.text = platform::decodeUtf8(bytes.data(), bytes.size(), !openEnd && !out.cut);
    else
        out.text = platform::CodePage::ansi().decode(bytes.data(), bytes.size());
    return out;
}

} // namespace lines
