#pragma once
#include "FileLines.h"
#include "platform/FileAccess.h"

#include <cstdint>
#include <string>

namespace lines {

// Which listing a background result belongs to: the file, its first listed byte, and the end
// up to which it has been searched. An append to the same listing carries on from that end;
// anything else (Clear, Open, a new listing, a rotated file) is another listing.
struct ListedStretch {
    std::string path;
    platform::FileIdentity identity;
    std::int64_t first = -1;
    std::int64_t end = 0;

    static ListedStretch of(const FileLines& lines)
    {
        return {lines.path(), lines.identity(), lines.first(), lines.end()};
    }
    // Whether lines are this listing still, grown or not.
    bool continuedBy(const FileLines& lines) const
    {
        return lines.path() == path && lines.identity() == identity && lines.first() == first && lines.end() >= end;
    }
};

} // namespace lines
