#include "FileSearch.h"

#include "ShownText.h"

#include <algorithm>
#include <cstring>

namespace search {

namespace {

std::int64_t countLf(const char* p, const char* end)
{
    std::int64_t n = 0;
    while (p < end && (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
        ++n;
        ++p;
    }
    return n;
}

} // namespace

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
                       std::size_t block)
    : matcher_(pattern), snapshot_(std::move(snapshot)), ranges_(std::move(ranges)),
      block_(std::max<std::size_t>(1, block)), utf8Scan_(ByteScan::make(pattern, platform::Encoding::Utf8)),
      ansiScan_(ByteScan::make(pattern, platform::Encoding::Ansi))
{
}

platform::Encoding FileSearch::encodingAt(std::int64_t offset) const
{
    const auto& e = snapshot_.encodings;
    auto it = std::upper_bound(e.begin(), e.end(), offset,
                               [](std::int64_t v, const lines::EncodedFrom& r) { return v < r.from; });
    if (it == e.begin())
        return e.empty() ? platform::Encoding::Ansi : e.front().encoding;
    return std::prev(it)->encoding;
}

bool FileSearch::lineMatches(const char* data, std::size_t size, platform::Encoding encoding, bool openEnd) const
{
    // The line's span leaves out a CR before its LF, and a final CR of the open last line.
    std::size_t stop = size;
    if (stop > 0 && data[stop - 1] == '\r')
        --stop;
    // A line cut at the shown length ends as unfinished as the open last line does.
    const QString text = shownText(data, std::min(stop, kShownBytes), encoding, (openEnd && stop == size) || stop > kShownBytes);
    return matcher_.matches(text);
}

std::int64_t FileSearch::scanLines(const char* data, std::size_t size, std::int64_t firstLine,
                                   platform::Encoding encoding, bool openEnd, std::vector<std::int64_t>& out)
{
    std::optional<ByteScan>& scan = encoding == platform::Encoding::Utf8 ? utf8Scan_ : ansiScan_;
    std::int64_t lfs = 0;
    std::size_t pos = 0;
    if (!scan || scan->blind(data, size)) {
        // As text: each line decoded and matched.
        while (pos < size) {
            const auto* lf = static_cast<const char*>(std::memchr(data + pos, '\n', size - pos));
            const std::size_t stop = lf ? static_cast<std::size_t>(lf - data) : size;
            if (lineMatches(data + pos, stop - pos, encoding, !lf && openEnd))
                out.push_back(firstLine + lfs);
            if (!lf)
                break;
            ++lfs;
            pos = stop + 1;
        }
        return lfs;
    }
    // On the bytes: only lines with a hit are looked at; the lines between are counted.
    scan->setBlock(data, size);
    while (pos < size) {
        const std::size_t hit = scan->find(pos);
        if (hit == ByteScan::npos) {
            lfs += countLf(data + pos, data + size);
            break;
        }
        const auto* before = static_cast<const char*>(::memrchr(data + pos, '\n', hit - pos));
        const std::size_t start = before ? static_cast<std::size_t>(before - data) + 1 : pos;
        lfs += countLf(data + pos, data + start);
        const auto* lf = static_cast<const char*>(std::memchr(data + hit, '\n', size - hit));
        const std::size_t stop = lf ? static_cast<std::size_t>(lf - data) : size;
        // A first hit past the shown part means the shown part holds none.
        if (hit + scan->length() <= start + kShownBytes &&
            (!scan->verifies() || lineMatches(data + start, stop - start, encoding, !lf && openEnd)))
            out.push_back(firstLine + lfs);
        if (!lf)
            break;
        ++lfs;
        pos = stop + 1;
    }
    return lfs;
}

std::int64_t FileSearch::scanRange(const platform::ReadOnlyFile& file, const SearchRange& range, int index,
                                   const std::atomic<bool>& cancel, const std::function<void(Progress&&)>& report,
                                   Outcome& outcome)
{
    std::vector<char> block(static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(block_), std::max<std::int64_t>(1, range.to - range.from))));
    std::vector<char> scratch;
    std::int64_t at = range.from;
    std::int64_t line = range.line;
    std::int64_t openStart = range.from; // where the line not yet ended starts
    const bool toEnd = range.to == snapshot_.end;
    while (at < range.to) {
        if (cancel.load(std::memory_order_relaxed))
            return -1;
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(block.size()), range.to - at));
        const std::size_t got = file.readAt(at, block.data(), want);
        if (got == 0)
            break; // the file is shorter now: the display step will list it anew
        const bool reachesEnd = at + static_cast<std::int64_t>(got) == range.to;
        const auto* last = static_cast<const char*>(::memrchr(block.data(), '\n', got));
        Progress progress;
        progress.range = index;
        std::size_t take = 0;
        std::int64_t lfs = 0;
        if (last || reachesEnd) {
            // Whole lines, and at the end of the list the open last line after them.
            take = last && !reachesEnd ? static_cast<std::size_t>(last - block.data()) + 1 : got;
            const bool openEnd = toEnd && reachesEnd && block[got - 1] != '\n';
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
                    const auto* lf = static_cast<const char*>(std::memchr(block.data() + k, '\n', take - k));
                    stop = lf ? static_cast<std::size_t>(lf - block.data()) + 1 : take;
                }
                lfs += scanLines(block.data() + pos, stop - pos, line + lfs, encoding, openEnd && stop == take,
                                 progress.lines);
                pos = stop;
            }
            openStart = last ? at + (last - block.data()) + 1 : openStart;
        } else {
            // A line longer than a block: its shown part is at the block's start; find its end.
            if (scratch.empty())
                scratch.resize(block_);
            std::int64_t pos = at + static_cast<std::int64_t>(got);
            std::int64_t lfAt = -1;
            while (pos < range.to && lfAt < 0) {
                if (cancel.load(std::memory_order_relaxed))
                    return -1;
                pos = std::min(range.to, file.nextData(pos)); // a hole holds no LF
                if (pos >= range.to)
                    break;
                const auto n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(block_), range.to - pos));
                const std::size_t r = file.readAt(pos, scratch.data(), n);
                if (r == 0)
                    break;
                if (const auto* lf = static_cast<const char*>(std::memchr(scratch.data(), '\n', r)))
                    lfAt = pos + (lf - scratch.data());
                pos += static_cast<std::int64_t>(r);
            }
            const std::int64_t end = lfAt >= 0 ? lfAt : std::min(pos, range.to);
            char beforeEnd = 0;
            const bool cr = file.readAt(end - 1, &beforeEnd, 1) == 1 && beforeEnd == '\r';
            const std::int64_t stop = end - (cr ? 1 : 0);
            const bool openEnd = lfAt < 0 && toEnd && end == range.to && !cr;
            const std::size_t shown = static_cast<std::size_t>(std::min<std::int64_t>(stop - at, kShownBytes));
            std::string prefix;
            if (shown > got) { // blocks smaller than the shown part (tests)
                prefix.resize(shown);
                prefix.resize(file.readAt(at, prefix.data(), shown));
            }
            const char* shownBytes = prefix.empty() ? block.data() : prefix.data();
            const bool unfinished = openEnd || stop - at > static_cast<std::int64_t>(kShownBytes);
            if (matcher_.matches(shownText(shownBytes, std::min(shown, prefix.empty() ? got : prefix.size()), encodingAt(at), unfinished)))
                progress.lines.push_back(line);
            if (lfAt >= 0) {
                lfs = 1;
                take = static_cast<std::size_t>(lfAt + 1 - at);
                openStart = lfAt + 1;
            } else {
                take = static_cast<std::size_t>(end - at);
            }
        }
        at += static_cast<std::int64_t>(take);
        line += lfs;
        progress.reachedOffset = at;
        progress.reachedLine = line;
        report(std::move(progress));
    }
    if (toEnd) {
        outcome.tailOffset = openStart;
        outcome.tailLine = line;
    }
    return at;
}

FileSearch::Outcome FileSearch::run(const std::atomic<bool>& cancel, const std::function<void(Progress&&)>& report)
{
    Outcome outcome;
    outcome.tailOffset = snapshot_.end;
    if (!matcher_.usable())
        return outcome;
    const auto file = openForSearch(snapshot_);
    if (!file) {
        outcome.error = QStringLiteral("The log is no longer the file that was listed.");
        return outcome;
    }
    try {
        bool whole = true;
        for (std::size_t i = 0; i < ranges_.size(); ++i) {
            const std::int64_t reached = scanRange(*file, ranges_[i], static_cast<int>(i), cancel, report, outcome);
            if (reached < 0)
                return outcome;
            whole = whole && reached >= ranges_[i].to;
        }
        outcome.complete = whole;
    } catch (const std::exception& e) {
        outcome.error = QString::fromLocal8Bit(e.what());
    }
    return outcome;
}

} // namespace search
