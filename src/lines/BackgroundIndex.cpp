/*
 * Runs the listing of a file range on a worker thread and passes results to the owner. The worker
 * fills a private list and, after each block, publishes its progress, serves a requested snapshot
 * and checks for cancelling. The finished list or an error text is stored before done_ is set, so
 * the owner may read them only once done() is true. Snapshots cross between the threads under
 * their own mutex.
 */
#include "BackgroundIndex.h"
#include "ReadAhead.h"

#include "platform/FileAccess.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace lines {

namespace {
// Guards pace, which workers copy while another thread may be setting it.
std::mutex paceMutex;
BackgroundIndex::Pace pace;

BackgroundIndex::Pace currentPace()
{
    std::lock_guard<std::mutex> lock(paceMutex);
    return pace;
}
} // namespace

void BackgroundIndex::setPace(Pace pause)
{
    std::lock_guard<std::mutex> lock(paceMutex);
    pace = std::move(pause);
}

BackgroundIndex::BackgroundIndex(const platform::ReadOnlyFile& file, std::int64_t from, std::int64_t to,
                                 platform::Encoding encoding, std::size_t keptBytes, std::function<void()> done,
                                 bool paced)
    : from_(from), to_(to), reached_(from)
{
    // Duplicated before the thread starts, so the caller's file need not outlive the constructor.
    std::shared_ptr<const platform::ReadOnlyFile> own = file.duplicate();
    thread_ = std::thread([this, own = std::move(own), encoding, keptBytes, done = std::move(done), paced] {
        run(own, encoding, keptBytes, done, paced);
    });
}

BackgroundIndex::~BackgroundIndex()
{
    // Cancel first, or join would wait for the whole range. The join also waits for the done
    // callback, which therefore must not destroy this object.
    cancel();
    thread_.join();
}

void BackgroundIndex::run(std::shared_ptr<const platform::ReadOnlyFile> file, platform::Encoding encoding,
                          std::size_t keptBytes, const std::function<void()>& done, bool paced)
{
    const Pace pause = paced ? currentPace() : Pace{};
    auto lines = std::make_unique<FileLines>();
    lines->setKeptBytes(keptBytes);
    file->adviseSequential();
    std::int64_t at = from_;
    try {
        // One thread reads the log ahead while this one indexes what it read.
        ReadAhead ahead(*file, to_, FileLines::kReadBlock);
        const std::int64_t end = lines->append(*file, from_, to_, encoding, at, [&](std::int64_t reached) {
            reached_.store(reached, std::memory_order_relaxed);
            serveSnapshot(*lines);
            // The pause gets the cancel flag so that it can stop holding on.
            while (pause && pause(cancelled_))
                serveSnapshot(*lines);
            return !cancelled_.load(std::memory_order_relaxed);
        }, &ahead);
        // A negative end leaves lines_ null, so take gives nothing.
        if (end >= 0) {
            reached_.store(end, std::memory_order_relaxed);
            lines_ = std::move(lines);
        }
    } catch (const std::exception& e) {
        error_ = e.what();
    } catch (...) {
        // An exception leaving the thread function would end the program.
        error_ = "Cannot read the file";
    }
    // Pairs with the acquire in done(): lines_ and error_ must be written before it, and the
    // callback called after it, so a woken owner finds the result.
    done_.store(true, std::memory_order_release);
    if (done)
        done();
}

void BackgroundIndex::askSnapshot(std::int64_t fromLine)
{
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    askedLine_ = snapshotAsked_.load(std::memory_order_relaxed) ? std::min(askedLine_, fromLine) : fromLine;
    snapshotAsked_.store(true, std::memory_order_release);
}

std::optional<ListSnapshot> BackgroundIndex::takeSnapshot(std::int64_t fromLine)
{
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    if (!offered_ || offeredFrom_ > fromLine)
        return std::nullopt;
    return offered_; // a copy: its parts are shared, its checkpoints until the worker appends
}

void BackgroundIndex::serveSnapshot(const FileLines& lines)
{
    // Tested without the lock, as this runs after every block.
    if (!snapshotAsked_.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    // Only the checkpoints from the line asked for on are copied: the searches follow closely.
    offeredFrom_ = std::min(askedLine_, lines.lineCount());
    offered_ = lines.snapshot(offeredFrom_);
    // Cleared under the same lock, so a request cannot slip in between and be lost.
    snapshotAsked_.store(false, std::memory_order_relaxed);
}

std::unique_ptr<FileLines> BackgroundIndex::take()
{
    // Until done, lines_ belongs to the worker.
    if (!done())
        return nullptr;
    return std::move(lines_);
}

} // namespace lines
