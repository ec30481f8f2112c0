#pragma once
#include <string>

namespace settings {

// Where Skarvel.conf lives: beside the executable when it is already there or that folder is
// writable (a portable install); otherwise in the user's configuration folder.
std::string configFilePath();

// The file a TargetLog read from the settings file at configPath names: a relative path is taken
// from the folder that holds that file, not from the working folder, so that a portable install
// works from wherever it is started. TargetLog itself is kept as stored.
std::string resolveTarget(const std::string& configPath, const std::string& target);

} // namespace settings
