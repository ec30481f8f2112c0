#include "TimelineScan.h"
#include "lines/LineEnds.h"

#include "lines/BlockCache.h"
#include "lines/FileLines.h"
#include "lines/ListedBytes.h"
#include "merge/ListedTimes.h"
#include "search/FileSearch.h"
#include "search/WordScan.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace timeline {

namespace {

// Counts lines one after the other, each with its head (for the time) and its class.
class Counter {
public:
    Counter(TimelineState& state, const TimelineRules& rules, std::int64_t lineCount)
        : state_(state), shown_(rules.shown.get()), lineCount_(lineCount)
    {
    }
    void count(std::int64_t line, std::string_view head, int kind)
    {
        if (const auto t = state_.recogniser.timeOf(head.substr(0, merge::ListedTimes::kTimeReach)))
            state_.carried = *t;
        if (state_.carried && (!shown_ || shown_->rowOf(line, lineCount_) >= 0))
            state_.buckets.add(*state_.carried, kind, line);
    }

private:
    TimelineState& state_;
    const search::RowMap* shown_;
    std::int64_t lineCount_;
};

} // namespace

TimelineOutcome countTimeline(const lines::ListSnapshot& snapshot, TimelineState state, const TimelineRules& rules,
                              const std::atomic<bool>& cancel, std::size_t block,
                              const std::function<void(const TimeBuckets&)>& progress)
{
    TimelineOutcome outcome;
    const lines::LineIndex& index = snapshot.index;
    if (state.offset < 0)
        state.offset = index.first();
    if (!snapshot.bytes || index.lineCount() == 0) {
        outcome.complete = true;
        outcome.buckets = state.buckets;
        outcome.state = std::move(state);
        return outcome;
    }
    std::int64_t toLine = index.lineCount();
    if (rules.shown && rules.shown->show() != search::Show::All)
        toLine = std::min(toLine, rules.shown->covered()); // a window alone needs no search
    // The open last line is counted past the state, which stops before it.
    const std::int64_t closedLines = index.lineCount() - (index.lastLineOpen() ? 1 : 0);

    // Each rule matches lines as the filter's search does, and all of them in one pass where
    // they are groups of plain words; a line takes the first rule that matches it.
    // The searches only scan the blocks handed to them: of the list they need the encodings and
    // the line ends, not the index.
    lines::ListSnapshot encodingsOnly;
    encodingsOnly.encodings = snapshot.encodings;
    encodingsOnly.index = lines::LineIndex(index.first(), lines::encodingAt(snapshot.encodings, index.first()));
    search::WordScan highlights(rules.highlights, encodingsOnly, rules.escapes);
    std::vector<search::WordScan::Hit> hits;

    lines::ListedBytes::Reader reader(snapshot.bytes);
    lines::BlockCache cache;
    cache.setSource(snapshot.bytes);
    block = std::max<std::size_t>(block, 1);
    lines::ByteBuffer buffer(block + 2 * lines::ListedBytes::kBlockSize);
    std::string one;   // a line read by itself
    std::string ascii; // a UTF-16 head as ASCII, for the recogniser
    const bool fresh = state.line == 0;
    bool detected = !fresh;

    std::int64_t at = state.offset;
    std::int64_t line = state.line;
    std::optional<TimelineState> beforeOpen;
    const auto countLines = [&](const char* data, std::size_t size, bool openEnd, platform::Encoding encoding) {
        const lines::LineEnds ends(encoding);
        if (!detected) {
            state.recogniser.detect(ends.ascii(data, std::min<std::size_t>(size, 64 * 1024), ascii));
            detected = true;
        }
        hits.clear();
        if (!rules.highlights.empty())
            highlights.scanLines(data, size, line, encoding, openEnd, hits);
        std::size_t next = 0;
        Counter counter(state, rules, index.lineCount());
        std::size_t pos = 0;
        bool single = size == 0; // an empty line read by itself
        while ((pos < size || single) && line < toLine) {
            single = false;
            const std::size_t lf = ends.find(data, pos, size);
            const std::size_t stop = lf != lines::LineEnds::npos ? lf : size;
            while (next < hits.size() && hits[next].line < line)
                ++next;
            const int kind = next < hits.size() && hits[next].line == line ? hits[next].rule + 1 : 0;
            if (line == closedLines)
                beforeOpen = state;
            const std::size_t headBytes = std::min(stop - pos, merge::ListedTimes::kTimeReach * ends.width());
            counter.count(line, ends.ascii(data + pos, headBytes, ascii), kind);
            ++line;
            pos = lf != lines::LineEnds::npos ? stop + ends.width() : size;
        }
        at += static_cast<std::int64_t>(pos);
    };

    const std::int64_t end = index.end();
    constexpr std::int64_t kReportBytes = 64 * 1024 * 1024;
    std::int64_t reportAt = at + kReportBytes;
    while (line < toLine && at < end) {
        if (cancel.load(std::memory_order_relaxed))
            return outcome;
        if (progress && at >= reportAt) {
            progress(state.buckets);
            reportAt = at + kReportBytes;
        }
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(block), end - at));
        std::size_t skip = 0;
        const std::size_t got = std::min(want, reader.readAligned(at, want, buffer.data(), skip));
        const char* data = buffer.data() + skip;
        const bool reachesEnd = got == want && at + static_cast<std::int64_t>(got) == end;
        const platform::Encoding encoding = lines::encodingAt(snapshot.encodings, at);
        const lines::LineEnds ends(encoding);
        const std::size_t last = ends.findLast(data, got);
        const bool hasEnd = last != lines::LineEnds::npos;
        if (got == want && (hasEnd || reachesEnd)) {
            const std::size_t take = hasEnd && !reachesEnd ? last + ends.width() : got;
            countLines(data, take, reachesEnd && !ends.endsWithOne(data, got), encoding);
            continue;
        }
        // Bytes that are gone, or a line longer than a block: this line is read as the list
        // reads it, up to the part a search matches.
        const std::optional<lines::LineSpan> span = index.line(line, cache);
        one.clear();
        if (span) {
            one.resize(static_cast<std::size_t>(
                std::min<std::int64_t>(span->stop - span->start, search::FileSearch::kShownBytes)));
            one.resize(cache.read(span->start, one.data(), one.size()));
        }
        const std::int64_t from = line;
        countLines(one.data(), one.size(), line + 1 == index.lineCount() && index.lastLineOpen(),
                   lines::encodingAt(snapshot.encodings, at));
        line = from + 1;
        const std::optional<lines::LineSpan> after = index.line(line, cache);
        at = after ? after->start : (line >= index.lineCount() ? end : at + 1);
        if (!after && line < index.lineCount())
            break; // the rest cannot be found: what was counted stands
    }
    outcome.complete = true;
    outcome.buckets = state.buckets;
    if (beforeOpen) {
        beforeOpen->offset = index.lastLineStart();
        beforeOpen->line = closedLines;
        outcome.state = std::move(beforeOpen);
    } else {
        state.offset = at;
        state.line = line;
        outcome.state = std::move(state);
    }
    return outcome;
}

} // namespace timeline
