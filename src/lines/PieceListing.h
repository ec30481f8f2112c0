#pragma once
#include "BlockDigests.h"
#include "FileLines.h"
#include "LineIndex.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform {
class ReadOnlyFile;
}

namespace lines {

// What a worker listed of bytes [from, to), for the list it continues to splice in: the lines
// and block digests added, and the bytes of it the list is to keep in memory (from keptAt).
struct ListedPiece {
    std::int64_t from = 0;
    std::int64_t to = 0;
    LineIndex::Piece index;
    BlockDigests::Piece digests;
    std::int64_t keptAt = 0;
    std::vector<char> kept;
};

// One hand-over of a worker's listing: a piece, and whether it is the last; a listing that a
// read error ended says why (its last piece ends where the error stopped it).
struct PieceDelivery {
    ListedPiece piece;
    bool last = false;
    std::string error;
};

// Lists bytes [from, to) of a file on a worker thread, with a handle of its own, carrying on a
// list from its seed (FileLines::seed), and hands back what it listed in pieces of about
// pieceBytes, each as soon as it is made, through deliver (called on the worker; the owner
// posts it to its own thread). Cancelling stops it within one read block; the destructor
// cancels and waits for the thread.
class PieceListing {
public:
    static constexpr std::size_t kPieceBytes = 4 * 1024 * 1024;
    using Deliver = std::function<void(std::shared_ptr<PieceDelivery>)>;

    PieceListing(std::shared_ptr<const platform::ReadOnlyFile> file, FileLines::Seed seed, std::int64_t from,
                 std::int64_t to, Deliver deliver);
    ~PieceListing();
    PieceListing(const PieceListing&) = delete;
    PieceListing& operator=(const PieceListing&) = delete;

    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }

    // Tests choose the size of the pieces (and of the reads, never more than a piece), and
    // hold the worker back: pause is called on it after each piece it handed over, with the
    // flag that cancels it, for as long as it says to hold on (none: no pause).
    using Pace = std::function<bool(const std::atomic<bool>& cancelled)>;
    static void setPace(Pace pause);
    static void setPieceBytes(std::size_t bytes);

private:
    void run(FileLines::Seed seed, const Deliver& deliver);

    std::shared_ptr<const platform::ReadOnlyFile> file_;
    const std::int64_t from_;
    const std::int64_t to_;
    std::atomic<bool> cancelled_{false};
    std::thread thread_;
};

} // namespace lines
