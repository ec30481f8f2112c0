#pragma once
#include <string>

namespace settings {

// Where Skarvel.conf lives: beside the executable when it is already there or that folder is
// writable (a portable install); otherwise in the user's configuration folder.
std::string configFilePath();

} // namespace settings
