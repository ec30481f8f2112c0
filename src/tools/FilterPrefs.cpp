#include "FilterPrefs.h"

#include "LogFilter.h"
#include "platform/IntParse.h"
#include "settings/Preferences.h"

#include <algorithm>
#include <string>

namespace tools {

namespace {

const std::string kContextKey = "filter.context";

} // namespace

void keepFilterContext(LogFilter& filter, settings::Preferences& prefs, std::function<void()> save)
{
    // A value out of range is taken as the nearest one allowed.
    const std::int64_t kept = platform::strToInt64Def(prefs.value(kContextKey, "0"), 0);
    filter.setContext(static_cast<int>(std::clamp<std::int64_t>(kept, 0, search::RowMap::kMaxContext)));
    QObject::connect(&filter, &LogFilter::contextChanged, &filter, [&prefs, save = std::move(save)](int lines) {
        prefs.set(kContextKey, std::to_string(lines));
        save();
    });
}

} // namespace tools
