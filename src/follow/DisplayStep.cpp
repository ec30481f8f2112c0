#include "DisplayStep.h"

#include "Listing.h"
#include "platform/Digest.h"
#include "platform/PlatformError.h"
#include "unpack/UnpackedFile.h"

#include <algorithm>

namespace follow {

namespace {

// A digest of the first length bytes of the file (another value when fewer can be read).
std::uint64_t headDigest(const platform::ReadOnlyFile& file, std::int64_t length, FileEncoding* encoding = nullptr,
                         platform::Encoding chosen = platform::Encoding::Ansi)
{
    char head[ReadState::kHeadBytes];
    const std::size_t got = file.readAt(0, head, static_cast<std::size_t>(length));
    if (encoding)
        *encoding = fileEncoding(head, got, chosen);
    const std::uint64_t hash = platform::digest64(head, got);
    return got == static_cast<std::size_t>(length) ? hash : ~hash;
}

// While the first bytes still grow, whether they now choose another encoding than the listing
// read them with (a byte order mark completed, UTF-16 recognised only now).
bool encodingChanged(const platform::ReadOnlyFile& file, std::int64_t size, const ReadState& state,
                     platform::Encoding chosen)
{
    if (state.headLength >= ReadState::kHeadBytes || size <= state.headLength)
        return false;
    FileEncoding now;
    headDigest(file, std::min<std::int64_t>(size, ReadState::kHeadBytes), &now, chosen);
    // The user's own choice may change between appends; the file's own may not.
    const bool userAlike = now.source == FileEncoding::Source::User &&
                           state.encoding.source == FileEncoding::Source::User;
    return !userAlike && !(now == state.encoding);
}

// The list still shows bytes this file holds: none of its reads found them gone, and the block
// with the last listed byte reads as it was listed (a rewrite that kept the head and grew the
// file is caught here).
bool stillListed(const Listing& list, const ReadState& state)
{
    const lines::FileLines& lines = list.lines();
    if (lines.end() != state.ReadPos || list.isListing())
        return true; // the list holds another stretch (cleared since): nothing of it to check
    return !lines.bytesGone() && lines.tailIntact();
}

} // namespace

void printFileStrings(const std::string& path, ReadState& state, Listing& list, platform::Encoding encoding)
{
    if (!platform::fileExists(path)) {
        state.vanished = true;
        return;
    }
    // A compressed log is listed as its unpacked bytes.
    const std::shared_ptr<const platform::ReadOnlyFile> opened = unpack::openLog(path);
    const platform::ReadOnlyFile& file = *opened;
    const platform::FileStatus status = file.status();
    const std::int64_t size = status.size;
    const platform::FileIdentity identity = status.identity;
    if (state.ReadPos > 0 &&
        (state.vanished || size < state.ReadPos || !(identity == state.identity) ||
         headDigest(file, state.headLength) != state.headDigest || !stillListed(list, state) ||
         encodingChanged(file, size, state, encoding))) {
        list.Clear();
        state.ReadPos = 0;
    }
    state.identity = identity;
    state.vanished = false;
    if (size == state.ReadPos)
        return;
    // What the first bytes are now: the listing below shows them (or already has).
    if (state.headLength < ReadState::kHeadBytes || state.ReadPos == 0) {
        state.headLength = std::min<std::int64_t>(size, ReadState::kHeadBytes);
        state.headDigest = headDigest(file, state.headLength, &state.encoding, encoding);
    }
    const platform::Encoding reading =
        state.encoding.source == FileEncoding::Source::User ? encoding : state.encoding.encoding;
    std::int64_t reached = state.ReadPos;
    // A listing on the worker moves ReadPos once its last piece is taken in, to where it ended
    // (at a read error, to where the error stopped it). The state outlives the listing's
    // worker: both belong to the followed log, and the listing ends its worker first.
    const auto taken = [&state, &list, opened](std::int64_t end, bool failedShort) {
        state.ReadPos = end;
        // Damaged compressed data ends the listing short: what came before it is listed.
        if (const auto* unpacked = dynamic_cast<const unpack::UnpackedFile*>(opened.get()); unpacked && !failedShort)
            if (const std::string failure = unpacked->failure(); !failure.empty())
                list.reportFailure(QString::fromStdString(failure));
    };
    try {
        const std::int64_t end = list.appendFrom(file, state.ReadPos, size, reading, &reached, taken);
        if (end >= 0) // else it runs on the worker, or waits for the listing running
            state.ReadPos = end;
    } catch (...) {
        state.ReadPos = reached; // what was read before the error is listed
        throw;
    }
}

} // namespace follow
