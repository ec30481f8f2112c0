#include "FileSearch.h"

#include "ShownText.h"
#include "WordScan.h"
#include "lines/FileLines.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace search {

std::shared_ptr<const platform::ReadOnlyFile> openForSearch(const lines::ListSnapshot& snapshot)
{
    try {
        std::shared_ptr<const platform::ReadOnlyFile> file = snapshot.file;
        if (!file) // nothing held (nothing listed yet): the path, while it names the listed file
            file = std::make_shared<platform::ReadOnlyFile>(snapshot.path);
        return file->identity() == snapshot.identity ? file : nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

FileSearch::FileSearch(Pattern pattern, lines::ListSnapshot snapshot, std::vector<SearchRange> ranges,
                       std::size_t block, terminal::Escapes escapes)
    : matcher_(pattern), snapshot_(std::move(snapshot)), ranges_(std::move(ranges)),
      block_(std::max<std::size_t>(1, block)), escapes_(escapes), utf8Scan_(ByteScan::make(pattern, platform::Encoding::Utf8)),
      ansiScan_(ByteScan::make(pattern, platform::Encoding::Ansi)), utf8LineScan_(utf8Scan_), ansiLineScan_(ansiScan_)
{
    // UTF-16 text is one listing of its own, in one byte order.
    const platform::Encoding first = encodingAt(snapshot_.index.first());
    if (platform::isUtf16(first))
        utf16Scan_ = ByteScan::make(pattern, first);
}

FileSearch::FileSearch(const std::vector<Pattern>& rules, lines::ListSnapshot snapshot, std::vector<SearchRange> ranges,
                       std::size_t block, terminal::Escapes escapes)
    : snapshot_(std::move(snapshot)), ranges_(std::move(ranges)), block_(std::max<std::size_t>(1, block)),
      escapes_(escapes)
{
    // The rules' scan is handed the blocks: of the list it needs the encodings and the line
    // ends, not the index.
    lines::ListSnapshot encodingsOnly;
    encodingsOnly.encodings = snapshot_.encodings;
    encodingsOnly.index = lines::LineIndex(snapshot_.index.first(), encodingAt(snapshot_.index.first()));
    rules_ = std::make_unique<WordScan>(rules, encodingsOnly, escapes);
    for (const Pattern& p : rules)
        ruleMatchers_.emplace_back(p);
}

FileSearch::~FileSearch() = default;

std::int64_t FileSearch::scanBlock(const char* data, std::size_t size, std::int64_t firstLine,
                                   platform::Encoding encoding, bool openEnd, Progress& out)
{
    if (!rules_)
        return scanLines(data, size, firstLine, encoding, openEnd, out.lines);
    std::vector<WordScan::Hit> hits;
    const std::int64_t lfs = rules_->scanLines(data, size, firstLine, encoding, openEnd, hits);
    for (const WordScan::Hit& h : hits) {
        out.lines.push_back(h.line);
        out.rules.push_back(h.rule);
    }
    return lfs;
}

std::optional<ByteScan>& FileSearch::scanFor(platform::Encoding encoding)
{
    if (platform::isUtf16(encoding))
        return utf16Scan_;
    return encoding == platform::Encoding::Utf8 ? utf8Scan_ : ansiScan_;
}

platform::Encoding FileSearch::encodingAt(std::int64_t offset) const
{
    return lines::encodingAt(snapshot_.encodings, offset);
}

bool FileSearch::lineMatches(const char* data, std::size_t size, platform::Encoding encoding, bool openEnd) const
{
    // The line's span leaves out a CR before its LF, and a final CR of the open last line, and
    // half a UTF-16 unit at its end.
    if (openEnd)
        size -= size % snapshot_.index.ends().width();
    const std::size_t stop = snapshot_.index.ends().withoutCr(data, size);
    // A line cut at the shown length ends as unfinished as the open last line does.
    const QString text = shownText(data, std::min(stop, kShownBytes), encoding, (openEnd && stop == size) || stop > kShownBytes,
                                 escapes_);
    return matcher_.matches(text);
}

bool FileSearch::colouredLineMatches(const char* data, std::size_t size, platform::Encoding encoding, bool openEnd)
{
    if (platform::isUtf16(encoding))
        return lineMatches(data, size, encoding, openEnd); // its escapes are not single bytes
    std::optional<ByteScan>& scan = encoding == platform::Encoding::Utf8 ? utf8LineScan_ : ansiLineScan_;
    std::size_t stop = size;
    if (stop > 0 && data[stop - 1] == '\r')
        --stop;
    const std::size_t shown = std::min(stop, kShownBytes);
    // Bytes from 0x80 up that an escape separates could join into another character than the
    // text has: such a line is matched as text.
    if (!scan || std::any_of(data, data + shown, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return lineMatches(data, size, encoding, openEnd);
    stripped_.clear();
    terminal::appendWithoutEscapes(data, shown, stripped_);
    scan->setBlock(stripped_.data(), stripped_.size());
    return scan->find(0) != ByteScan::npos && (!scan->verifies() || lineMatches(data, size, encoding, openEnd));
}

std::int64_t FileSearch::scanLines(const char* data, std::size_t size, std::int64_t firstLine,
                                   platform::Encoding encoding, bool openEnd, std::vector<std::int64_t>& out)
{
    std::optional<ByteScan>& scan = scanFor(encoding);
    const lines::LineEnds& ends = snapshot_.index.ends();
    const std::size_t width = ends.width();
    std::int64_t lfs = 0;
    std::size_t pos = 0;
    if (!scan || scan->blind(data, size)) {
        // As text: each line decoded and matched.
        while (pos < size) {
            const std::size_t lf = ends.find(data, pos, size);
            const std::size_t stop = lf != lines::LineEnds::npos ? lf : size;
            if (lineMatches(data + pos, stop - pos, encoding, lf == lines::LineEnds::npos && openEnd))
                out.push_back(firstLine + lfs);
            if (lf == lines::LineEnds::npos)
                break;
            ++lfs;
            pos = stop + width;
        }
        return lfs;
    }
    // On the bytes: only lines with a hit are looked at; the lines between are counted. Where
    // escapes are hidden, a line that holds one shows other text than its bytes (ER<ESC>[0mROR
    // shows ERROR): such lines are matched as text whether the bytes hold a hit or not.
    scan->setBlock(data, size);
    const auto nextEscape = [&](std::size_t from) {
        const auto* e = static_cast<const char*>(std::memchr(data + from, 0x1B, size - from));
        return e ? static_cast<std::size_t>(e - data) : ByteScan::npos;
    };
    const bool escapesHidden = escapes_ == terminal::Escapes::Hidden;
    std::size_t esc = escapesHidden ? nextEscape(0) : ByteScan::npos; // the next ESC at or after pos
    std::size_t found = 0;                                               // the next hit, once known
    bool foundKnown = false;
    while (pos < size) {
        if (esc < pos)
            esc = nextEscape(pos);
        if (!foundKnown || found < pos) {
            found = scan->find(pos);
            foundKnown = true;
        }
        const std::size_t hit = std::min(found, esc);
        if (hit == ByteScan::npos) {
            lfs += ends.count(data, pos, size);
            break;
        }
        // An escape byte inside a UTF-16 unit is taken as an escape: the line is matched as text.
        const std::size_t unitHit = hit - (hit - pos) % width;
        const std::size_t before = ends.findLast(data + pos, unitHit - pos);
        const std::size_t start = before != lines::LineEnds::npos ? pos + before + width : pos;
        lfs += ends.count(data, pos, start);
        const std::size_t lineEnd = ends.find(data, unitHit, size);
        const bool ended = lineEnd != lines::LineEnds::npos;
        const std::size_t stop = ended ? lineEnd : size;
        const bool holdsEscape = escapesHidden && esc < stop;
        // A first hit past the shown part means the shown part holds none.
        if (holdsEscape ? colouredLineMatches(data + start, stop - start, encoding, !ended && openEnd)
                        : hit + scan->length() <= start + kShownBytes &&
                              (!scan->verifies() || lineMatches(data + start, stop - start, encoding, !ended && openEnd)))
            out.push_back(firstLine + lfs);
        if (!ended)
            break;
        ++lfs;
        pos = stop + width;
    }
    return lfs;
}

std::int64_t FileSearch::endLine(const SearchRange& range) const
{
    if (range.toLine >= 0)
        return range.toLine;
    if (range.to >= snapshot_.end)
        return snapshot_.index.lineCount();
    for (const SearchRange& r : ranges_)
        if (r.from == range.to)
            return r.line;
    return std::numeric_limits<std::int64_t>::max();
}

bool FileSearch::scanByLine(Readers& readers, std::int64_t& line, std::int64_t toLine, std::int64_t& at,
                            Progress& out)
{
    const lines::LineIndex& index = snapshot_.index;
    std::int64_t missedUpTo = std::max(readers.bytes.missedUpTo(), readers.lines.missedUpTo());
    const std::int64_t stopLine = std::min(toLine, line + kLinesByLine);
    while (line < stopLine) {
        const lines::ListedLine listed = lines::readListedLine(index, readers.lines, snapshot_.encodings, line, kShownBytes);
        const QString text = listed.gone ? goneLineMark() : visibleText(listed.text, escapes_);
        if (rules_) {
            const auto first = std::find_if(ruleMatchers_.begin(), ruleMatchers_.end(),
                                            [&](const Matcher& m) { return m.matches(text); });
            if (first != ruleMatchers_.end()) {
                out.lines.push_back(line);
                out.rules.push_back(static_cast<int>(first - ruleMatchers_.begin()));
            }
        } else if (matcher_.matches(text)) {
            out.lines.push_back(line);
        }
        ++line;
        missedUpTo = std::max(missedUpTo, readers.lines.missedUpTo());
        // Past every gone byte met, from a line the index holds, the lines are read in blocks again.
        if (const std::optional<std::int64_t> start = index.checkpointStart(line); start && *start >= missedUpTo) {
            at = *start;
            return true;
        }
    }
    at = std::max(at, missedUpTo); // how far the search got, roughly, for its progress
    return false;
}

std::int64_t FileSearch::scanRange(Readers& readers, const SearchRange& range, int index,
                                   const std::atomic<bool>& cancel, const std::function<void(Progress&&)>& report)
{
    // Made only when bytes are copied out: most blocks are read in place.
    lines::ByteBuffer block;
    std::int64_t at = range.from;
    if (snapshot_.index.ends().wide() && at % 2 == 1)
        ++at; // a UTF-16 listing that starts inside a code unit starts its lines at the next
    std::int64_t line = range.line;
    const std::int64_t toLine = endLine(range);
    const bool toEnd = range.to == snapshot_.end;
    // The list finds a line from the index's checkpoint before it: when bytes between that and
    // the range's start are gone, so are the lines the list would find through them.
    bool byLine = false;
    bool inPlace = true; // until a mapped block is found not to hold the listed bytes
    {
        const std::int64_t from = snapshot_.index.checkpointBefore(line);
        std::vector<char> between(static_cast<std::size_t>(at - from));
        byLine = readers.bytes.read(from, between.data(), between.size()) != between.size();
    }
    while (at < range.to && line < toLine) {
        if (cancel.load(std::memory_order_relaxed))
            return -1;
        Progress progress;
        progress.range = index;
        if (byLine) {
            byLine = !scanByLine(readers, line, toLine, at, progress);
            if (line >= toLine)
                at = range.to;
        } else {
            auto want =
                static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(block_), range.to - at));
            // The bytes where they lie in a mapping of the file when they can be had so (checked
            // once scanned), else copied out: copying them would cost as much as the scan.
            const std::string_view view = inPlace ? readers.bytes.mapped(at, want) : std::string_view();
            const bool mapped = !view.empty();
            std::size_t skip = 0;
            if (mapped)
                want = view.size();
            else
                block.resize(block_ + 2 * lines::ListedBytes::kBlockSize);
            const std::size_t got = mapped ? want : std::min(want, readers.bytes.readAligned(at, want, block.data(), skip));
            const char* data = mapped ? view.data() : block.data() + skip;
            const bool missed = got < want; // a block that is gone follows
            const bool reachesEnd = !missed && at + static_cast<std::int64_t>(got) == range.to;
            const lines::LineEnds& ends = snapshot_.index.ends();
            const std::size_t lastEnd = ends.findLast(data, got);
            const bool last = lastEnd != lines::LineEnds::npos;
            std::int64_t lfs = 0;
            if (last || reachesEnd) {
                // Whole lines, and at the end of the list the open last line after them.
                const std::size_t take = last && !reachesEnd ? lastEnd + ends.width() : got;
                const bool openEnd = toEnd && reachesEnd && !ends.endsWithOne(data, got);
                std::size_t pos = 0;
                while (pos < take) {
                    // Lines keep the encoding their start was listed with: split where that changes.
                    const std::int64_t offset = at + static_cast<std::int64_t>(pos);
                    const platform::Encoding encoding = encodingAt(offset);
                    std::size_t stop = take;
                    const auto& e = snapshot_.encodings;
                    const auto next = std::upper_bound(
                        e.begin(), e.end(), offset, [](std::int64_t v, const lines::EncodedFrom& r) { return v < r.from; });
                    if (next != e.end() && next->from < at + static_cast<std::int64_t>(take)) {
                        const std::size_t k = std::max<std::size_t>(pos, static_cast<std::size_t>(next->from - 1 - at));
                        const std::size_t lf = ends.find(data, k, take);
                        stop = lf != lines::LineEnds::npos ? lf + ends.width() : take;
                    }
                    lfs += scanBlock(data + pos, stop - pos, line + lfs, encoding, openEnd && stop == take, progress);
                    pos = stop;
                }
                if (mapped && !readers.bytes.checkMapped(at, take)) {
                    // Not the listed bytes: what they found is dropped, and the copied bytes tell
                    // what became of them.
                    inPlace = false;
                    continue;
                }
                at += static_cast<std::int64_t>(take);
                line += lfs;
            }
            // A line longer than a block, or one that holds bytes that are gone: read as the list
            // reads it (its end is then known from the index without reading it).
            byLine = missed || (!last && !reachesEnd);
            if (reachesEnd)
                at = range.to;
        }
        progress.reachedOffset = std::min(at, range.to);
        progress.reachedLine = line;
        progress.bytesMoved = readers.bytes.foundMoved() || readers.lines.foundMoved();
        progress.goneFound = readers.bytes.goneFound() + readers.lines.goneFound();
        report(std::move(progress));
    }
    return range.to;
}

FileSearch::Outcome FileSearch::run(const std::atomic<bool>& cancel, const std::function<void(Progress&&)>& report)
{
    Outcome outcome;
    outcome.tailOffset = snapshot_.end;
    if (!rules_ && !matcher_.usable())
        return outcome;
    if (!snapshot_.bytes) {
        outcome.complete = true; // nothing is listed
        return outcome;
    }
    const auto file = openForSearch(snapshot_);
    if (!file) {
        outcome.error = QStringLiteral("The log is no longer the file that was listed.");
        return outcome;
    }
    try {
        // Readers of the search's own: their file handles are not the list's.
        Readers readers{lines::ListedBytes::Reader(snapshot_.bytes), {}};
        readers.lines.setSource(snapshot_.bytes);
        for (std::size_t i = 0; i < ranges_.size(); ++i)
            if (scanRange(readers, ranges_[i], static_cast<int>(i), cancel, report) < 0)
                return outcome;
        const lines::LineIndex& index = snapshot_.index;
        outcome.tailOffset = index.lastLineOpen() ? index.lastLineStart() : index.end();
        outcome.tailLine = index.lineCount() - (index.lastLineOpen() ? 1 : 0);
        outcome.complete = true;
    } catch (const std::exception& e) {
        outcome.error = QString::fromLocal8Bit(e.what());
    }
    return outcome;
}

} // namespace search
