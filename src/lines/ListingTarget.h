#pragma once
#include "FileLines.h"
#include "platform/Encoding.h"
#include "platform/FileAccess.h"

#include <cstdint>

namespace lines {

// What the display step lists into: the listed lines, which it checks, and the list that shows
// them, which it empties and appends to. The list on screen is one; the step knows only this.
class ListingTarget {
public:
    virtual ~ListingTarget() = default;
    virtual const FileLines& lines() const = 0;
    // A listing is running (it lets events run meanwhile): its end is not known yet.
    virtual bool isListing() const = 0;
    virtual void Clear() = 0;
    // Lists bytes [from, to) of file; the offset up to which bytes were read, or -1 when another
    // listing took over. A read error throws PlatformError with reached telling how far it got.
    virtual std::int64_t appendFrom(const platform::ReadOnlyFile& file, std::int64_t from, std::int64_t to,
                                    platform::Encoding encoding, std::int64_t* reached) = 0;
};

} // namespace lines
