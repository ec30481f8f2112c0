#pragma once
#include "platform/Encoding.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace settings {

// The four settings kept between runs. TargetLog holds the path's bytes as they are.
struct Settings {
    std::string TargetLog;
    std::int32_t CheckingSpeed = 300;
    std::int32_t UpdatingSpeed = 300;
    platform::Encoding encoding = platform::Encoding::Ansi;
};

// Reads the settings file at path into settings. No file: nothing changes. Otherwise the target
// and both speeds are taken (empty / 300 where missing or unusable) and the encoding only when
// it reads exactly "ANSI" or "UTF-8". A file that exists but cannot be read throws PlatformError.
void LoadConfig(const std::string& path, Settings& settings);

// How a failure to create the file is told: the text and the caption of a message, which the
// window shows in a message box.
using Report = std::function<void(const QString& text, const QString& caption)>;

// Writes the settings file at path: a new file is created first (a failure is told to report
// and nothing is written); an existing file that may not be written throws
// PlatformError. The new contents go to a temporary file beside it, with the old file's owner,
// group and mode, that then replaces it, so a crash or a full disk never leaves a half-written
// file. Where no such file can be made (a read-only folder; an owner the program may not give
// files to) the file is written in place. Returns true.
bool SaveConfig(const std::string& path, const Settings& settings, const Report& report);

// The value of the first line whose text before its first "=" is exactly key; empty if none.
// Reading ends at the end of the file or at a line "EOF!".
std::string FindConfigValue(const std::string& path, const std::string& key);

// The text after the "=" at position equals of line, when head (the text before it) is key.
std::optional<std::string> ExtractValue(const std::string& key, const std::string& head, const std::string& line,
                                        std::size_t equals);

// Creates an empty file at path if there is none; tells a failure to report.
// Returns whether a file exists there afterwards.
bool CreateConfigFile(const std::string& path, const Report& report);

// The file's contents as SaveConfig writes them.
std::string configText(const Settings& settings);

} // namespace settings
