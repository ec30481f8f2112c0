#include "IndexingSearch.h"

#include <algorithm>
#include <utility>

namespace search {

IndexingSearch::IndexingSearch(QObject* parent) : QObject(parent), LatestJob(this)
{
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, &IndexingSearch::poll);
    onProgress = [this](FileSearch::Progress&& p) { searched(std::move(p)); };
    onFinished = [this](const FileSearch::Outcome& o) { roundEnded(o); };
}

void IndexingSearch::start(Pattern pattern, terminal::Escapes escapes, Source source)
{
    clear();
    pattern_ = std::move(pattern);
    escapes_ = escapes;
    source_ = std::move(source);
    running_ = true;
    source_.ask(0);
    poll_.start();
}

void IndexingSearch::stop()
{
    running_ = false;
    poll_.stop();
    LatestJob::cancel();
}

void IndexingSearch::clear()
{
    stop();
    forget();
}

void IndexingSearch::forget()
{
    bytes_.reset();
    found_.clear();
    searchedLine_ = searchedOffset_ = roundLine_ = roundOffset_ = 0;
    searchedEnd_ = -1;
}

LineSet IndexingSearch::take()
{
    stop();
    LineSet found = std::move(found_);
    found.eraseFrom(searchedLine_);
    clear();
    return found;
}

bool IndexingSearch::isOf(const lines::FileLines& lines) const
{
    return bytes_ && lines.listedBytes() == bytes_;
}

void IndexingSearch::poll()
{
    std::optional<lines::ListSnapshot> snapshot = source_.take(roundLine_);
    if (snapshot && snapshot->bytes == bytes_ && snapshot->end <= searchedEnd_)
        snapshot.reset(); // searched already: a later one is asked for
    if (!snapshot) {
        // Asked again: the index may be another one by now (another log opened meanwhile).
        source_.ask(roundLine_);
        return;
    }
    if (bytes_ && snapshot->bytes != bytes_) {
        // Another listing is indexed now: what was found belongs to none, the search starts over.
        forget();
        source_.ask(0);
        return;
    }
    if (!bytes_) { // the first round: the listing starts here
        bytes_ = snapshot->bytes;
        searchedOffset_ = roundOffset_ = snapshot->index.first();
    }
    poll_.stop();
    // The line left open at the end of the round before is searched again, grown.
    found_.eraseFrom(roundLine_);
    const std::int64_t end = snapshot->end;
    searchedEnd_ = end;
    const lines::LineIndex& index = snapshot->index;
    roundEndLine_ = index.lineCount() - (index.lastLineOpen() ? 1 : 0);
    roundEndOffset_ = index.lastLineOpen() ? index.lastLineStart() : index.end();
    auto search = std::make_shared<FileSearch>(pattern_, std::move(*snapshot),
                                               std::vector<SearchRange>{{roundOffset_, roundLine_, end}},
                                               FileSearch::kBlock, escapes_);
    LatestJob::start(
        [search](const std::atomic<bool>& cancel, const Report& report) { return search->run(cancel, report); });
}

void IndexingSearch::searched(FileSearch::Progress&& p)
{
    for (std::int64_t line : p.lines)
        if (found_.empty() || line > found_.back())
            found_.append(line);
    // The open last line is not searched to its end until a later round.
    if (p.reachedLine > searchedLine_) {
        searchedLine_ = std::min(p.reachedLine, roundEndLine_);
        searchedOffset_ = std::min(p.reachedOffset, roundEndOffset_);
    }
    emit progressed();
}

void IndexingSearch::roundEnded(const FileSearch::Outcome& outcome)
{
    if (!running_)
        return;
    if (!outcome.complete) { // the file changed under the index: it is listed again anyway
        stop();
        emit progressed();
        return;
    }
    roundLine_ = searchedLine_ = roundEndLine_;
    roundOffset_ = searchedOffset_ = roundEndOffset_;
    emit progressed();
    source_.ask(roundLine_);
    poll_.start();
}

} // namespace search
