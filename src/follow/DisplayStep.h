#pragma once
#include "follow/FileEncoding.h"
#include "platform/Encoding.h"
#include "platform/FileAccess.h"

#include <cstdint>
#include <string>

namespace follow {

class Listing;

// How far the list has followed the target: the next byte to read and which file that offset
// belongs to.
struct ReadState {
    std::int64_t ReadPos = 0;
    platform::FileIdentity identity;
    // The path named no file at some moment since: what is there now is a new file, even if
    // the system gave it the old one's identity.
    bool vanished = false;
    // A digest of the file's first bytes (up to kHeadBytes, fewer while the file is shorter) as
    // listed: a file rewritten from its start, even to the same or a larger size, no longer
    // matches it.
    std::uint64_t headDigest = 0;
    std::int64_t headLength = 0;
    static constexpr std::int64_t kHeadBytes = 4096;
    // How the listing reads the file, as its first bytes chose while they were listed.
    FileEncoding encoding;
};

// The display step: lists what the file at path holds beyond ReadPos and moves ReadPos to the
// end of what was read. No file at path: nothing happens. A file that is now shorter than
// ReadPos, or is another file than the one listed (rotated, deleted and recreated), or no longer
// holds the bytes the list shows (rewritten from its start, or where the list ends, or anywhere
// the list has found so), is listed again from its first byte. Failing to open it throws
// PlatformError with ReadPos unchanged; failing to read it throws with ReadPos moved past
// what was listed before the error, so following resumes there once reads succeed.
// Bytes listed on a worker (a compressed log, a big append: see Listing::appendFrom) move
// ReadPos when the listing has taken them in; a read error there is told by the listing's
// failed(), with ReadPos at what was read.
// The bytes are read with encoding unless the file's first bytes choose another (see
// FileEncoding); a file whose first bytes choose otherwise as they grow is listed again.
void printFileStrings(const std::string& path, ReadState& state, Listing& list, platform::Encoding encoding);

} // namespace follow
