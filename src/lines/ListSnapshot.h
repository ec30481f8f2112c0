#pragma once
#include "LineIndex.h"
#include "platform/Encoding.h"
#include "platform/FileAccess.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lines {

class ListedBytes;

// Where the listed text uses an encoding: from this offset on, up to the next entry.
struct EncodedFrom {
    std::int64_t from;
    platform::Encoding encoding;
};

// What a search needs to know of the list, taken on the window's thread when it starts, so
// that the worker never reads the list itself.
struct ListSnapshot {
    std::string path;
    platform::FileIdentity identity;
    std::vector<EncodedFrom> encodings;
    std::int64_t end = 0; // the end of the listed bytes: the last line before it may be open
    // The listed file as the list holds it open (reads of it are safe from another thread).
    std::shared_ptr<const platform::ReadOnlyFile> file;
    // The listed bytes, read through a reader of the search's own, and the index of the lines
    // searched, to find lines again past bytes that are gone.
    std::shared_ptr<ListedBytes> bytes;
    LineIndex index;
};

} // namespace lines
