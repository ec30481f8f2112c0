#include "DisplayStep.h"

#include "textlist/LogView.h"

#include <algorithm>

namespace core {

namespace {

// FNV-1a over the first length bytes of the file.
std::uint64_t headDigest(const platform::ReadOnlyFile& file, std::int64_t length)
{
    char head[ReadState::kHeadBytes];
    const std::size_t got = file.readAt(0, head, static_cast<std::size_t>(length));
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < got; ++i)
        hash = (hash ^ static_cast<unsigned char>(head[i])) * 1099511628211ull;
    return got == static_cast<std::size_t>(length) ? hash : ~hash;
}

} // namespace

void printFileStrings(const std::string& path, ReadState& state, textlist::LogView& list, textlist::Encoding encoding)
{
    if (!platform::fileExists(path)) {
        state.vanished = true;
        return;
    }
    const platform::ReadOnlyFile file(path);
    const platform::FileStatus status = file.status();
    const std::int64_t size = status.size;
    const platform::FileIdentity identity = status.identity;
    if (state.ReadPos > 0 &&
        (state.vanished || size < state.ReadPos || !(identity == state.identity) ||
         headDigest(file, state.headLength) != state.headDigest)) {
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
        state.headDigest = headDigest(file, state.headLength);
    }
    const std::int64_t end = list.appendFrom(file, state.ReadPos, size, encoding);
    if (end >= 0) // else a listing started meanwhile (Open) took over, or the window closed
        state.ReadPos = end;
}

} // namespace core
