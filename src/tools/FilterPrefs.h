#pragma once
#include <functional>

namespace settings {
class Preferences;
}

namespace tools {

class LogFilter;

// The filter's Context choice as it was left, and each change kept in the preferences
// (save writes them out).
void keepFilterContext(LogFilter& filter, settings::Preferences& prefs, std::function<void()> save);

} // namespace tools
