#include "ShownLinesWriter.h"

#include "ShownText.h"
#include "lines/FileLines.h"
#include "platform/ReplacingFile.h"
#include "platform/Utf16.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

namespace search {

namespace {

// Calls each for every stretch [from, to) of consecutive shown lines, in order, until it says no.
bool forEachShownRun(const RowMap& rows, std::int64_t lineCount,
                     const std::function<bool(std::int64_t from, std::int64_t to)>& each)
{
    const LineSet& matches = rows.matches();
    const std::size_t count = matches.size();
    switch (rows.show()) {
    case Show::All:
        return lineCount == 0 || each(0, lineCount);
    case Show::Matching:
        for (std::size_t i = 0; i < count;) {
            const std::int64_t from = matches.at(i);
            std::int64_t to = from + 1;
            for (++i; i < count && matches.at(i) == to; ++i)
                ++to;
            if (from >= lineCount)
                break;
            if (!each(from, std::min(to, lineCount)))
                return false;
        }
        return true;
    case Show::NotMatching: {
        // Only the lines the filter has decided are shown.
        const std::int64_t stop = std::min(rows.covered(), lineCount);
        std::int64_t from = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::int64_t match = matches.at(i);
            if (match >= stop)
                break;
            if (match > from && !each(from, match))
                return false;
            from = match + 1;
        }
        return from >= stop || each(from, stop);
    }
    }
    return true;
}

// The text in the listed bytes' encoding: the gone mark, the line ends.
std::string encoded(const QString& text, const lines::LineEnds& ends)
{
    return ends.wide() ? platform::encodeUtf16(text, ends.bigEndian()) : text.toStdString();
}

// The byte order mark the listing starts after, which the saved file starts with too.
std::string markBefore(const lines::ListSnapshot& s)
{
    const std::int64_t first = s.index.first();
    const platform::Encoding encoding = lines::encodingAt(s.encodings, first);
    const char* mark = encoding == platform::Encoding::Utf8      ? "\xEF\xBB\xBF"
                       : encoding == platform::Encoding::Utf16Le ? "\xFF\xFE"
                       : encoding == platform::Encoding::Utf16Be ? "\xFE\xFF"
                                                                 : "";
    if (!s.file || first == 0 || first != static_cast<std::int64_t>(std::strlen(mark)))
        return {};
    std::string head(static_cast<std::size_t>(first), '\0');
    return s.file->readAt(0, head.data(), head.size()) == head.size() && head == mark ? head : std::string();
}

} // namespace

ShownLinesWriter::ShownLinesWriter(SaveRequest request, std::size_t block)
    : request_(std::move(request)), block_(std::max<std::size_t>(1, block))
{
}

ShownLinesWriter::~ShownLinesWriter() = default;

QString ShownLinesWriter::refusal(const std::string& target, const std::vector<RefusedFile>& refused)
{
    const platform::FileStatus status = platform::statPath(target);
    if (!status.isFile)
        return {};
    for (const RefusedFile& r : refused) {
        if (r.identity == status.identity) {
            const QString name = QFileInfo(QFile::decodeName(QByteArray::fromStdString(target))).fileName();
            return QStringLiteral("Cannot save over \"%1\": %2.").arg(name, r.why);
        }
    }
    return {};
}

void ShownLinesWriter::reached(std::int64_t offset)
{
    const lines::ListSnapshot& s = request_.snapshot;
    const std::int64_t first = s.index.first();
    const std::int64_t span = s.end - first;
    const int percent = span <= 0 ? 100 : static_cast<int>((std::clamp(offset, first, s.end) - first) * 100 / span);
    if (percent > percent_) {
        percent_ = percent;
        if (*progress_)
            (*progress_)(percent);
    }
}

void ShownLinesWriter::flushPending(const std::string& lineEnd)
{
    if (pendingGone_ == 0)
        return;
    const std::string& end = lineEnd.empty() ? lf_ : lineEnd;
    for (; pendingGone_ > 0; --pendingGone_) {
        out_->write(goneMark_.data(), goneMark_.size());
        out_->write(end.data(), end.size());
    }
}

void ShownLinesWriter::writeListed(const char* data, std::size_t size, const std::string& lineEnd)
{
    if (size == 0)
        return;
    flushPending(lineEnd);
    out_->write(data, size);
    lastCr_ = ends_.withoutCr(data, size) != size;
}

void ShownLinesWriter::writeGone(std::int64_t line)
{
    ++outcome_.lines;
    ++outcome_.goneLines;
    const lines::LineIndex& index = request_.snapshot.index;
    if (line == index.lineCount() - 1 && index.lastLineOpen()) {
        // The open last line had no line end: neither has its mark.
        flushPending({});
        out_->write(goneMark_.data(), goneMark_.size());
        return;
    }
    if (lineEnd_.empty()) {
        ++pendingGone_; // its line end is that of the next line that has one
        return;
    }
    out_->write(goneMark_.data(), goneMark_.size());
    out_->write(lineEnd_.data(), lineEnd_.size());
}

void ShownLinesWriter::copyLine(std::int64_t line)
{
    const lines::LineIndex& index = request_.snapshot.index;
    const std::optional<lines::LineSpan> span = index.line(line, cache_);
    if (!span) {
        writeGone(line);
        return;
    }
    reached(span->start);
    // The line end follows the span: LF, or CR LF (the open last line has none, but the bytes
    // listed after its span, such as a CR, are its own).
    const std::string* end = &none_;
    std::int64_t to = index.end();
    if (span->stop < index.end()) {
        const std::size_t width = ends_.width();
        char bytes[4] = {};
        const std::size_t got = cache_.read(span->stop, bytes, 2 * width);
        if (got >= width && ends_.is(bytes, '\n'))
            end = &lf_;
        else if (got == 2 * width && ends_.is(bytes, '\r') && ends_.is(bytes + width, '\n'))
            end = &crlf_;
        if (line + 1 < index.lineCount()) {
            if (end->empty()) {
                writeGone(line);
                return;
            }
            to = span->stop + static_cast<std::int64_t>(end->size());
        }
    }
    flushPending(*end);
    const std::int64_t outStart = out_->written();
    for (std::int64_t at = span->start; at < to;) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(buffer_.size()), to - at));
        const std::size_t got = cache_.read(at, buffer_.data(), want);
        writeListed(buffer_.data(), got, *end);
        if (got < want) {
            // Some of a long line is gone: none of it is written.
            out_->truncate(outStart);
            lastCr_ = false;
            writeGone(line);
            return;
        }
        at += static_cast<std::int64_t>(got);
    }
    ++outcome_.lines;
    if (!end->empty())
        lineEnd_ = *end;
}

std::int64_t ShownLinesWriter::copyByLine(std::int64_t& line, std::int64_t to)
{
    const lines::LineIndex& index = request_.snapshot.index;
    const std::int64_t stop = std::min(to, line + kLinesByLine);
    while (line < stop) {
        copyLine(line);
        ++line;
        // Past every gone byte met, from a line a checkpoint holds, blocks may be read again.
        const std::int64_t missedUpTo = std::max(reader_->missedUpTo(), cache_.missedUpTo());
        if (const std::optional<std::int64_t> start = index.checkpointStart(line); start && *start >= missedUpTo) {
            reached(*start);
            return *start;
        }
    }
    return -1;
}

void ShownLinesWriter::copyBlocks(std::int64_t& line, std::int64_t to, std::int64_t at)
{
    const std::int64_t end = request_.snapshot.end;
    std::int64_t lineOut = out_->written(); // where the line being written starts in the output
    while (line < to && !cancelled()) {
        auto want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(block_), end - at));
        if (at + static_cast<std::int64_t>(want) < end)
            want -= want % ends_.width(); // whole code units, so each block starts at one
        if (want == 0)
            break;
        std::size_t skip = 0;
        const std::size_t got = std::min(want, reader_->readAligned(at, want, buffer_.data(), skip));
        const char* data = buffer_.data() + skip;
        // The lines the block ends, as far as the run goes.
        const std::size_t width = ends_.width();
        std::size_t taken = 0;
        std::int64_t ended = 0;
        const std::string* firstEnd = &none_;
        while (line + ended < to) {
            const std::size_t lf = ends_.find(data, taken, got);
            if (lf == lines::LineEnds::npos)
                break;
            const bool crlf = lf >= width ? ends_.is(data + lf - width, '\r') : lastCr_;
            if (firstEnd->empty())
                firstEnd = crlf ? &crlf_ : &lf_;
            lineEnd_ = crlf ? crlf_ : lf_;
            taken = lf + width;
            ++ended;
        }
        const bool missed = got < want; // a block that is gone follows
        const bool reachesEnd = !missed && at + static_cast<std::int64_t>(got) == end;
        std::size_t write = taken;
        if (line + ended < to && !missed)
            write = got; // the line goes on in the next block, or is the open last line
        writeListed(data, write, *firstEnd);
        if (line + ended < to && reachesEnd)
            ++ended; // the open last line, written whole
        line += ended;
        outcome_.lines += ended;
        at += static_cast<std::int64_t>(write);
        if (ended > 0)
            lineOut = out_->written() - static_cast<std::int64_t>(write - taken);
        reached(at);
        if (missed) {
            // The line the gone bytes are in is left to be read as the list reads it.
            out_->truncate(lineOut);
            lastCr_ = false;
            return;
        }
    }
}

bool ShownLinesWriter::writeRun(std::int64_t from, std::int64_t to)
{
    // Short runs (the matches of a filter) are read line by line through the cache, which
    // reads only the blocks they are in; long ones in big blocks.
    const bool inBlocks = to - from >= lines::LineIndex::kCheckpointLines;
    std::int64_t line = from;
    std::int64_t at = -1;
    if (inBlocks)
        if (const std::optional<lines::LineSpan> span = request_.snapshot.index.line(from, cache_))
            at = span->start;
    while (line < to) {
        if (cancelled())
            return false;
        if (at >= 0) {
            copyBlocks(line, to, at);
            at = -1;
            continue;
        }
        at = copyByLine(line, to);
        if (!inBlocks)
            at = -1;
    }
    return !cancelled();
}

ShownLinesWriter::Outcome ShownLinesWriter::run(const std::atomic<bool>& cancel,
                                                const std::function<void(int percent)>& progress)
{
    cancel_ = &cancel;
    progress_ = &progress;
    outcome_ = {};
    const lines::ListSnapshot& s = request_.snapshot;
    outcome_.error = refusal(request_.target, request_.refused);
    if (!outcome_.error.isEmpty())
        return outcome_;
    try {
        out_ = std::make_unique<platform::ReplacingFile>(request_.target);
        ends_ = s.index.ends();
        lf_ = encoded(QStringLiteral("\n"), ends_);
        crlf_ = encoded(QStringLiteral("\r\n"), ends_);
        goneMark_ = encoded(goneLineMark(), ends_);
        const std::string mark = markBefore(s);
        out_->write(mark.data(), mark.size());
        if (s.bytes) {
            buffer_.resize(block_ + 2 * lines::ListedBytes::kBlockSize);
            reader_.emplace(s.bytes);
            cache_.setSource(s.bytes);
            const bool done = forEachShownRun(request_.rows, s.index.lineCount(),
                                              [this](std::int64_t from, std::int64_t to) { return writeRun(from, to); });
            outcome_.bytesMoved = reader_->foundMoved() || cache_.foundMoved();
            if (!done) {
                out_.reset(); // removes what was written
                return outcome_;
            }
        }
        flushPending({});
        // The log may have been moved to the target's name meanwhile.
        outcome_.error = refusal(request_.target, request_.refused);
        if (!outcome_.error.isEmpty()) {
            out_.reset();
            return outcome_;
        }
        out_->commit();
        out_.reset();
        reached(s.end);
        outcome_.complete = true;
    } catch (const std::exception& e) {
        out_.reset();
        outcome_.error = QString::fromLocal8Bit(e.what());
    }
    return outcome_;
}

} // namespace search
