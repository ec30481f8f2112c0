// Any bytes as a compressed log: reading never crashes, stops with a plain error at damage, and
// reads at any offset, from another handle and in any order, give the bytes read in order.
#include "FuzzInput.h"
#include "platform/PlatformError.h"
#include "unpack/UnpackedFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string readInOrder(const platform::ReadOnlyFile& file)
{
    std::string out;
    char buffer[4096];
    try {
        for (;;) {
            const std::size_t got = file.readAt(static_cast<std::int64_t>(out.size()), buffer, sizeof buffer);
            out.append(buffer, got);
            if (got < sizeof buffer || out.size() > (64u << 20))
                return out;
        }
    } catch (const platform::PlatformError&) {
        return out;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = writeFuzzInput("input.log", data, size);
    const std::shared_ptr<platform::ReadOnlyFile> file = unpack::openLog(path);
    if (!dynamic_cast<const unpack::UnpackedFile*>(file.get()))
        return 0;
    const std::string whole = readInOrder(*file);
    // From the end backwards, from a handle of its own: every read starts from a restart point.
    const std::shared_ptr<platform::ReadOnlyFile> other = file->duplicate();
    for (std::size_t at = whole.size(); at > 0;) {
        at = at > 1000 ? at - 1000 : 0;
        char buffer[1500];
        std::size_t got = 0;
        try {
            got = other->readAt(static_cast<std::int64_t>(at), buffer, sizeof buffer);
        } catch (const platform::PlatformError&) {
            std::abort(); // these bytes were read before
        }
        const std::size_t want = std::min(sizeof buffer, whole.size() - at);
        if (got < want || std::memcmp(buffer, whole.data() + at, want) != 0)
            std::abort();
    }
    return 0;
}
