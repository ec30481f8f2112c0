// Any bytes as the preferences file: reading never fails or misbehaves, and what was read is
// written and read back the same; so are the highlight rules read from it.
#include "FuzzInput.h"
#include "tools/HighlightPrefs.h"
#include "settings/Preferences.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = writeFuzzInput("Skarvel.prefs", data, size);
    settings::Preferences loaded(path);
    if (!loaded.load().isEmpty())
        return 0; // damaged: the defaults, which is all there is to check
    settings::Preferences::Entries entries;
    if (settings::Preferences::parse(std::string(reinterpret_cast<const char*>(data), size), entries) != 0)
        std::abort(); // load took it, so parse must
    loaded.save();
    settings::Preferences again(path);
    if (!again.load().isEmpty())
        std::abort();
    for (const auto& [key, value] : entries)
        if (again.value(key, "\x01missing") != value)
            std::abort();

    // Rules that could be read are stored and read back the same; damaged ones give the defaults.
    QString message;
    const std::vector<tools::HighlightRule> rules = tools::loadHighlightRules(again, message);
    if (!message.isEmpty()) {
        if (rules != tools::defaultHighlightRules())
            std::abort();
        return 0;
    }
    tools::storeHighlightRules(again, rules);
    again.save();
    settings::Preferences stored(path);
    if (!stored.load().isEmpty() || tools::loadHighlightRules(stored, message) != rules || !message.isEmpty())
        std::abort();
    return 0;
}
