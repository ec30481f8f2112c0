// Appended bytes (or a compressed log) listed on a worker: the pieces it hands back are spliced
// into the list here, on the window's thread, each at a small cost whatever its size.
#include "Listing.h"

namespace follow {

std::int64_t Listing::listOnWorker(const platform::ReadOnlyFile& file, std::int64_t from, std::int64_t to,
                                   platform::Encoding encoding, bool extendsShown, Taken taken)
{
    const std::int64_t before = lines_.end();
    if (from == 0)
        numberBase_ = 0; // listed from the file's first byte
    const std::int64_t start = lines_.beginAppend(file, from, to, encoding);
    if (start >= to) { // nothing to read past a byte order mark
        finishListing(before, from);
        return start;
    }
    auto job = std::make_unique<Job>();
    job->generation = generation_;
    job->before = before;
    job->from = from;
    job->to = to;
    job->extendsShown = extendsShown;
    job->taken = std::move(taken);
    job->clock.start();
    progress_ = {from, start, to};
    const std::uint64_t generation = generation_;
    // The listing outlives its worker (the job's destructor waits for it), so the worker may
    // post to it; what it posts for a listing that has ended is dropped by its generation.
    job->worker = std::make_unique<lines::PieceListing>(
        file.duplicate(), lines_.seed(), start, to, [this, generation](std::shared_ptr<lines::PieceDelivery> delivery) {
            QMetaObject::invokeMethod(
                this, [this, generation, delivery] { takePiece(generation, *delivery); }, Qt::QueuedConnection);
        });
    job_ = std::move(job);
    return kOnWorker;
}

void Listing::takePiece(std::uint64_t generation, lines::PieceDelivery& delivery)
{
    if (!job_ || job_->generation != generation)
        return; // a listing that has ended
    if (!lines_.splice(delivery.piece)) {
        // Cannot happen while nothing else appends to the list meanwhile; should it, the
        // listing ends where the list does, and the next step lists the rest.
        finishJob(lines_.end(), tr("The listing lost its place in the log"));
        return;
    }
    progress_ = {job_->from, delivery.piece.to, job_->to};
    showProgress_ = job_->clock.elapsed() >= progressAfterMs_;
    if (!delivery.last) {
        emit listingProgressed();
        return;
    }
    finishJob(delivery.piece.to, QString::fromStdString(delivery.error));
}

void Listing::finishJob(std::int64_t end, const QString& error)
{
    const std::unique_ptr<Job> job = std::move(job_); // its worker has handed over its last piece
    if (job->extendsShown && indexing_)
        indexTarget_ = end;
    // ReadPos moves first: those who hear of the lines find it where the lines end.
    if (job->taken)
        job->taken(end, !error.isEmpty());
    finishListing(job->before, job->from);
    if (!error.isEmpty())
        tellFailure(error, true);
    else
        lastFailure_.clear();
}

void Listing::cancelJob()
{
    job_.reset(); // waits for the worker, which stops within a block
    showProgress_ = indexing_ && showProgress_;
}

void Listing::reportFailure(const QString& text)
{
    tellFailure(text, true);
}

void Listing::tellFailure(const QString& text, bool ofAppend)
{
    if (text != lastFailure_) { // a fault that persists is told once
        lastFailure_ = text;
        emit failed(text);
    }
    if (ofAppend)
        emit appendFailed();
}

} // namespace follow
