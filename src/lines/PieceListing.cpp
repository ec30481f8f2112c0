/*
 * Lists a byte range of a file on a worker thread and passes the result on in pieces that join end
 * to end. The constructor starts the thread, and run reads block by block, feeding the same bytes
 * to the seed's line index, its digests and the kept bytes, so the three stay in step. Each
 * hand-over gives away the current delivery and starts a fresh one where it ended. Unless
 * cancelled, the run closes with a delivery marked last, even after a short read or a read error.
 */
#include "PieceListing.h"

#include "platform/FileAccess.h"

#include <algorithm>
#include <exception>
#include <mutex>

namespace lines {

namespace {
// Guards the two settings below, which all listings share. A run copies them once as it starts, so
// a change reaches only later runs.
std::mutex paceMutex;
PieceListing::Pace pace;
std::size_t pieceBytes = PieceListing::kPieceBytes;

PieceListing::Pace currentPace(std::size_t& bytes)
{
    std::lock_guard<std::mutex> lock(paceMutex);
    bytes = pieceBytes;
    return pace;
}
} // namespace

void PieceListing::setPace(Pace pause)
{
    std::lock_guard<std::mutex> lock(paceMutex);
    pace = std::move(pause);
}

void PieceListing::setPieceBytes(std::size_t bytes)
{
    std::lock_guard<std::mutex> lock(paceMutex);
    // At least 1, since the read block is never larger than a piece: with 0, reads would ask for
    // nothing and the loop would not advance.
    pieceBytes = std::max<std::size_t>(1, bytes);
}

PieceListing::PieceListing(std::shared_ptr<const platform::ReadOnlyFile> file, FileLines::Seed seed,
                           std::int64_t from, std::int64_t to, Deliver deliver)
    : file_(std::move(file)), from_(from), to_(to)
{
    // Started in the body, once every member the thread uses is initialised.
    thread_ = std::thread([this, seed = std::move(seed), deliver = std::move(deliver)]() mutable {
        run(std::move(seed), deliver);
    });
}

PieceListing::~PieceListing()
{
    cancel();
    thread_.join();
}

void PieceListing::run(FileLines::Seed seed, const Deliver& deliver)
{
    std::size_t perPiece = 0;
    const Pace pause = currentPace(perPiece);
    LineIndex& index = seed.index;
    BlockDigests& digests = seed.digests;
    std::size_t sentCheckpoints = 1; // the seed's own, which the list has
    std::size_t sentDigests = 0;
    auto delivery = std::make_shared<PieceDelivery>();
    delivery->piece.from = from_;
    // Hands over what was listed since the last piece.
    const auto handOver = [&](std::int64_t at, bool last) {
        ListedPiece& piece = delivery->piece;
        piece.to = at;
        piece.index = index.piece(sentCheckpoints);
        piece.digests = digests.piece(sentDigests);
        delivery->last = last;
        // The delivery belongs to the receiver from here on, so the worker goes on with a new one.
        deliver(std::move(delivery));
        delivery = std::make_shared<PieceDelivery>();
        delivery->piece.from = at;
    };
    // The bytes the list keeps in memory are copied into the piece they belong to.
    const auto keep = [&](std::int64_t at, const char* data, std::size_t size) {
        ListedPiece& piece = delivery->piece;
        // With keepFrom 100, a block of 50 bytes at 80 skips 20 and keeps 30, with keptAt 100;
        // past keepFrom the skip is 0.
        const std::int64_t skip = std::clamp<std::int64_t>(seed.keepFrom - at, 0, static_cast<std::int64_t>(size));
        if (static_cast<std::size_t>(skip) == size)
            return;
        if (piece.kept.empty())
            piece.keptAt = at + skip;
        piece.kept.insert(piece.kept.end(), data + skip, data + size);
    };
    const std::size_t blockSize = std::min(FileLines::kReadBlock, perPiece);
    std::vector<char> block(blockSize);
    std::int64_t at = from_;
    std::int64_t pieceStart = from_;
    try {
        file_->adviseSequential();
        while (at < to_) {
            const std::int64_t data = std::min(to_, file_->nextData(at));
            if (data > at) { // a hole of a sparse file: NUL bytes, not read
                index.appendZeros(data - at);
                // Starts at keepFrom if that lies inside the hole, and goes in steps of at most 1
                // MiB, so a huge hole needs no equally huge buffer of zeros.
                for (std::int64_t z = at; z < data && seed.keepFrom < data;) {
                    const std::int64_t from = std::max(z, seed.keepFrom);
                    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(data - from, 1 << 20));
                    const std::vector<char> zeros(n, '\0');
                    keep(from, zeros.data(), n);
                    z = from + static_cast<std::int64_t>(n);
                }
                digests.appendZeros(data - at);
                at = data;
                if (at == to_)
                    break;
            }
            const auto want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(blockSize), to_ - at));
            const std::size_t got = file_->readAt(at, block.data(), want);
            index.append(block.data(), got);
            keep(at, block.data(), got);
            digests.append(block.data(), got);
            at += static_cast<std::int64_t>(got);
            if (got < want)
                break; // the file shrank while being read; the rest is read when it is there
            if (cancelled_.load(std::memory_order_relaxed))
                return;
            // The piece that reaches to_ is left to the hand-over at the end, which marks it last.
            // With a pause set, each block read becomes a piece.
            if (at < to_ && (at - pieceStart >= static_cast<std::int64_t>(perPiece) || pause)) {
                handOver(at, false);
                pieceStart = at;
                while (pause && pause(cancelled_)) {
                }
                if (cancelled_.load(std::memory_order_relaxed))
                    return;
            }
        }
    } catch (const std::exception& e) {
        // Bytes listed before the error still go out, as at moves only past what was listed.
        delivery->error = e.what();
    } catch (...) {
        delivery->error = "Cannot read the file";
    }
    if (!cancelled_.load(std::memory_order_relaxed))
        handOver(at, true);
}

} // namespace lines
