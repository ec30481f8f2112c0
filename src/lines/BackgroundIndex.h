#pragma once
#include "FileLines.h"
#include "ListSnapshot.h"
#include "platform/Encoding.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace platform {
class ReadOnlyFile;
}

namespace lines {

// Lists bytes [from, to) of a file into a FileLines of its own, front to back on a worker
// thread with a handle of its own, so that a big log is indexed (line starts, block digests)
// while the window goes on answering. The owner polls how far it got and takes the finished
// list on its own thread. Cancelling stops it within one read block; the destructor cancels
// and waits for the thread.
class BackgroundIndex {
public:
    // done is called on the worker as it ends (to wake the owner's thread), not after the
    // destructor has returned. A part of a log listed anew (paced false) is not held back by
    // the pace tests set for the index.
    BackgroundIndex(const platform::ReadOnlyFile& file, std::int64_t from, std::int64_t to,
                    platform::Encoding encoding, std::size_t keptBytes, std::function<void()> done = {},
                    bool paced = true);
    ~BackgroundIndex();
    BackgroundIndex(const BackgroundIndex&) = delete;
    BackgroundIndex& operator=(const BackgroundIndex&) = delete;

    std::int64_t from() const { return from_; }
    std::int64_t to() const { return to_; }
    // The offset up to which the file has been indexed.
    std::int64_t reached() const { return reached_.load(std::memory_order_relaxed); }
    bool done() const { return done_.load(std::memory_order_acquire); }
    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }

    // Once done: the list of [from, to) (shorter when the file shrank meanwhile), or none after a
    // read error, which error() then tells. Taken once.
    std::unique_ptr<FileLines> take();
    const std::string& error() const { return error_; }

    // What the worker has listed so far, from line fromLine on, for the searches that follow
    // the index (see FileLines::snapshot): asked for here, made by the worker after the block it
    // is reading (from the lowest line asked for since the last one), and taken here by each
    // search that wants lines from fromLine on: the last one made (none until one holds that
    // line). The lines are numbered as the finished list numbers them.
    void askSnapshot(std::int64_t fromLine);
    std::optional<ListSnapshot> takeSnapshot(std::int64_t fromLine);

    // Tests slow the worker down: called on it after each block it lists, with the flag that
    // cancels it, for as long as it says to hold on (none: no pause). A snapshot asked for
    // meanwhile is handed over between the calls.
    using Pace = std::function<bool(const std::atomic<bool>& cancelled)>;
    static void setPace(Pace pause);

private:
    void run(std::shared_ptr<const platform::ReadOnlyFile> file, platform::Encoding encoding, std::size_t keptBytes,
             const std::function<void()>& done, bool paced);
    // On the worker, between blocks: hands over the snapshot asked for, if one is.
    void serveSnapshot(const FileLines& lines);

    const std::int64_t from_;
    const std::int64_t to_;
    std::atomic<std::int64_t> reached_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> done_{false};
    std::unique_ptr<FileLines> lines_; // the worker's until done
    std::string error_;
    std::atomic<bool> snapshotAsked_{false};
    std::mutex snapshotMutex_; // guards the two below
    std::int64_t askedLine_ = 0;
    std::optional<ListSnapshot> offered_;
    std::int64_t offeredFrom_ = 0; // the line offered_ was made from
    std::thread thread_;
};

} // namespace lines
