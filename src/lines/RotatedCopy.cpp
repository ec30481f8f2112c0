/*
 * Gathers the files beside a log whose names extend the log's, sorts them by write time and opens
 * them in turn until one passes. Identity and size are compared before any block is read, and the
 * blocks are then checked one at a time up to the first mismatch. A candidate that throws only
 * moves the search on to the next.
 */
#include "RotatedCopy.h"

#include <algorithm>
#include <exception>
#include <filesystem>

namespace lines {

namespace {
constexpr auto kBlock = static_cast<std::int64_t>(BlockDigests::kBlockSize);
}

bool copyHolds(const platform::ReadOnlyFile& copy, const BlockDigests::Expected& e)
{
    if (e.from == e.to)
        return true;
    // The read begins at the block's start, not at e.from: for index 2 it covers e.to - 2 * kBlock
    // bytes.
    std::vector<char> bytes(static_cast<std::size_t>(e.to - e.index * kBlock));
    return e.heldBy(bytes.data(), copy.readAt(e.index * kBlock, bytes.data(), bytes.size()));
}

std::shared_ptr<const platform::ReadOnlyFile> findRotatedCopy(const std::string& logPath,
                                                              const platform::FileIdentity& listed,
                                                              const std::vector<BlockDigests::Expected>& blocks)
{
    namespace fs = std::filesystem;
    const fs::path log(logPath);
    const std::string name = log.filename().string();
    std::vector<std::pair<fs::file_time_type, std::string>> candidates;
    std::error_code error;
    // A bare file name has an empty parent path, hence ".". A folder that cannot be opened sets
    // error and gives no entries.
    for (const fs::directory_entry& entry : fs::directory_iterator(log.parent_path().empty() ? "." : log.parent_path(), error)) {
        const std::string other = entry.path().filename().string();
        const std::string ext = entry.path().extension().string();
        static const char* const compressed[] = {".gz", ".bz2", ".xz", ".zst", ".lz4", ".lzma", ".lz", ".Z", ".zip", ".br", ".7z"};
        // The name must be strictly longer, which leaves out the log itself: for "app.log",
        // "app.log.1" stays, "app.log.2.gz" and "app.1.log" do not.
        if (other.size() <= name.size() || other.compare(0, name.size(), name) != 0 ||
            std::find(std::begin(compressed), std::end(compressed), ext) != std::end(compressed))
            continue;
        std::error_code e;
        // When the write time cannot be read it is the smallest one, so the file sorts last.
        if (entry.is_regular_file(e))
            candidates.emplace_back(entry.last_write_time(e), entry.path().string());
    }
    // The most recent first: a copy made by this rotation.
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::int64_t needed = 0;
    for (const BlockDigests::Expected& e : blocks)
        needed = std::max(needed, e.to);
    for (const auto& [time, path] : candidates) {
        try {
            platform::FileStatus status;
            std::shared_ptr<const platform::ReadOnlyFile> copy = platform::ReadOnlyFile::openIfFile(path, &status);
            if (!copy || status.identity == listed || status.size < needed)
                continue;
            if (std::all_of(blocks.begin(), blocks.end(), [&](const BlockDigests::Expected& e) { return copyHolds(*copy, e); }))
                return copy;
        } catch (const std::exception&) {
            continue; // one that cannot be read is no copy
        }
    }
    return nullptr;
}

} // namespace lines
