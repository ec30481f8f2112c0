#include "Listing.h"

#include <QFileInfo>

namespace follow {

Listing::Listing(QObject* parent) : QObject(parent)
{
    connect(&indexTimer_, &QTimer::timeout, this, &Listing::pollIndexing);
    copyTimer_.setInterval(20);
    connect(&copyTimer_, &QTimer::timeout, this, [this] {
        const std::shared_ptr<lines::ListedBytes>& bytes = lines_.listedBytes();
        if (bytes && bytes->lookingForCopy())
            return;
        copyTimer_.stop();
        emit goneFound(); // the lines read again, from the copy if one was found
        emit goneLinesChanged();
    });
}

Listing::~Listing() = default; // the index's destructor waits for its worker

void Listing::Clear()
{
    if (isListing()) {
        clearPending_ = true;
        emit clearDeferred();
        return;
    }
    clearNow();
}

void Listing::clearNow()
{
    if (indexing_ && clearedAt_ < 0) {
        // Only a part of the stretch is listed: the index goes on, to count the lines before
        // the Clear for the numbers after it.
        clearedAt_ = indexTarget_;
    } else {
        // An open last line goes on in the bytes listed next: it keeps its number.
        numberBase_ += lines_.lineCount() - (lines_.index().lastLineOpen() ? 1 : 0);
    }
    lines_.clear();
    emit cleared();
}

std::int64_t Listing::appendFrom(const platform::ReadOnlyFile& file, std::int64_t from, std::int64_t to,
                                 platform::Encoding encoding, std::int64_t* reached, Taken taken)
{
    if (job_) {
        // Another step over the same file waits for the listing running; a listing after a
        // Clear (Open, a relisting from the start), or of another file, takes over.
        if (!clearPending_ && file.path() == lines_.path()) {
            if (reached)
                *reached = from;
            return kWaits;
        }
        cancelJob();
    }
    if (clearPending_) { // a Clear that came before this listing
        clearPending_ = false;
        clearNow();
    }
    // A big new stretch: its end listed at once, the rest indexed on a worker.
    const bool newStretch = lines_.lineCount() == 0 || from != lines_.end() || lines_.path() != file.path();
    if (newStretch && (!indexing_ || from == 0))
        cancelIndexing();
    if (newStretch && !indexing_ && to - from >= indexThreshold_ && file.readsAnywhere()) {
        ++generation_;
        const std::int64_t end = indexInBackground(file, from, to, encoding, reached);
        if (end != -2)
            return end;
    }
    if (indexing_ && clearedAt_ < 0 && from == indexTarget_ && lines_.end() < indexTarget_ && to > from) {
        // The start of the stretch is held: these bytes are listed when the index is taken in.
        indexTarget_ = to;
        if (reached)
            *reached = to;
        return to;
    }
    const bool extendsShown = indexing_ && clearedAt_ < 0 && from == indexTarget_;
    ++generation_;
    if (!file.readsAnywhere() || to - from > syncBytes_) {
        if (reached)
            *reached = from;
        return listOnWorker(file, from, to, encoding, extendsShown, std::move(taken));
    }

    const std::int64_t before = lines_.end();
    if (from == 0)
        numberBase_ = 0; // listed from the file's first byte
    std::int64_t at = from;
    std::int64_t end = -1;
    try {
        end = lines_.append(file, from, to, encoding, at);
    } catch (...) {
        if (reached)
            *reached = at;
        finishListing(before, from);
        throw;
    }
    if (reached)
        *reached = end;
    if (extendsShown && indexing_)
        indexTarget_ = end;
    lastFailure_.clear();
    finishListing(before, from);
    return end;
}

// What ends every listing that was not taken over: a Clear that came meanwhile, or the new
// lines told of.
void Listing::finishListing(std::int64_t before, std::int64_t from)
{
    showProgress_ = false;
    if (clearPending_) {
        clearPending_ = false;
        clearNow();
        return;
    }
    if (lines_.end() != before || from != before) {
        emit appended();
        emit appendFinished();
    }
}

std::int64_t Listing::lineStartOffset(std::int64_t line)
{
    if (line >= lines_.lineCount())
        return lines_.end();
    // A line whose bytes are gone: the search starts from the first line instead.
    const std::optional<lines::LineSpan> at = lines_.span(line);
    return at ? at->start : lines_.first();
}

void Listing::reportGoneBytes()
{
    if (const std::shared_ptr<lines::ListedBytes>& bytes = lines_.listedBytes();
        bytes && bytes->lookingForCopy() && !copyTimer_.isActive())
        copyTimer_.start();
    if (!lines_.bytesGone()) {
        goneReported_ = false;
        goneSeen_ = 0;
        return;
    }
    if (lines_.goneBlocks() != goneSeen_) {
        goneSeen_ = lines_.goneBlocks();
        emit goneFound();
        QTimer::singleShot(0, this, [this] {
            if (lines_.goneBlocks() > 0)
                emit goneLinesChanged();
        });
    }
    if (goneReported_)
        return;
    goneReported_ = true;
    emit goneFound();
    QTimer::singleShot(0, this, [this] {
        if (lines_.bytesGone())
            emit listedBytesGone();
    });
}

QString Listing::goneNotice() const
{
    const std::string copy = lines_.rotatedCopy();
    if (!copy.empty())
        return tr("The log was rotated to %1; the listed lines are read from there \u2014 Watch or File > Open lists it again")
            .arg(QFileInfo(QString::fromStdString(copy)).fileName());
    return tr("The log was rewritten after it was listed \u2014 Watch or File > Open lists it again");
}

} // namespace follow
