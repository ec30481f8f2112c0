// Any bytes as the preferences file: reading never fails or misbehaves; a save keeps every byte
// of it (behind the header line); what was read reads back the same, and so does an entry
// changed then, with the rest untouched; so do the highlight rules read from it.
#include "FuzzInput.h"
#include "highlight/HighlightPrefs.h"
#include "settings/Preferences.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string readBack(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void expectEntries(const settings::Preferences& prefs, const settings::Preferences::Entries& entries)
{
    for (const auto& [key, value] : entries)
        if (prefs.value(key, "\x01missing") != value)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = writeFuzzInput("Skarvel.prefs", data, size);
    settings::Preferences loaded(path);
    loaded.load();
    const settings::Preferences::Entries entries =
        settings::PrefsText(bytes, settings::Preferences::kMaxFileBytes).entries();
    expectEntries(loaded, entries);

    loaded.save();
    const std::string header = std::string(settings::PrefsText::kHeader) + '\n';
    std::string kept = bytes;
    if (!kept.empty() && kept.back() != '\n')
        kept += '\n';
    if (!kept.starts_with(header))
        kept = header + kept;
    if (readBack(path) != kept)
        std::abort();
    settings::Preferences again(path);
    again.load();
    expectEntries(again, entries);

    const std::string odd = "back\\slash \\b, line\nfeed, \r and = signs";
    again.set("fuzz.changed", odd);
    again.save();
    settings::Preferences changed(path);
    changed.load();
    if (changed.value("fuzz.changed") != odd)
        std::abort();
    for (const auto& [key, value] : entries)
        if (key != "fuzz.changed" && changed.value(key, "\x01missing") != value)
            std::abort();

    // Rules that could be read are stored and read back the same; damaged ones give the defaults.
    QString message;
    const std::vector<highlight::HighlightRule> rules = highlight::loadHighlightRules(changed, message);
    if (!message.isEmpty()) {
        if (rules != highlight::defaultHighlightRules())
            std::abort();
        return 0;
    }
    highlight::storeHighlightRules(changed, rules);
    changed.save();
    settings::Preferences stored(path);
    stored.load();
    if (highlight::loadHighlightRules(stored, message) != rules || !message.isEmpty())
        std::abort();
    return 0;
}
