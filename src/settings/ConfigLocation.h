#pragma once
#include <string>

namespace settings {

// Where Skarvel.conf lives: beside the executable when it is already there or that folder is
// writable (a portable install); otherwise in the user's configuration folder. An installed
// program always uses the user's folder: /usr/bin is writable to root, but no place for settings.
std::string configFilePath();

// Whether exeDir is the bin folder of a prefix Skarvel was installed into (one whose
// share/applications holds skarvel.desktop).
bool isInstalledProgramFolder(const std::string& exeDir);

// The file a TargetLog read from the settings file at configPath names: a relative path is taken
// from the folder that holds that file, not from the working folder, so that a portable install
// works from wherever it is started. TargetLog itself is kept as stored.
std::string resolveTarget(const std::string& configPath, const std::string& target);

} // namespace settings
