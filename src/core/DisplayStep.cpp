#include "DisplayStep.h"

#include "textlist/LogView.h"

namespace core {

void printFileStrings(const std::string& path, ReadState& state, textlist::LogView& list, textlist::Encoding encoding)
{
    if (!platform::fileExists(path)) {
        state.vanished = true;
        return;
    }
    const platform::ReadOnlyFile file(path);
    const std::int64_t size = file.size();
    const platform::FileIdentity identity = file.identity();
    if (state.ReadPos > 0 && (state.vanished || size < state.ReadPos || !(identity == state.identity))) {
        list.Clear();
        state.ReadPos = 0;
    }
    state.identity = identity;
    state.vanished = false;
    if (size == state.ReadPos)
        return;
    const std::int64_t end = list.appendFrom(file, state.ReadPos, size, encoding);
    if (end >= 0) // else a listing started meanwhile (Open) took over, or the window closed
        state.ReadPos = end;
}

} // namespace core
