// Any bytes as a settings file: reading never fails or misbehaves, and what was read is
// written and read back the same.
#include "FuzzInput.h"
#include "settings/ConfigFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = writeFuzzInput("Skarvel.conf", data, size);
    settings::Settings loaded;
    settings::LoadConfig(path, loaded);

    // A target with a line break or an end-of-text byte cannot be written as one line.
    if (loaded.TargetLog.find_first_of(std::string("\r\n\x1A", 3)) != std::string::npos || loaded.TargetLog == "EOF!")
        return 0;
    // The input's own file can always be made: being told it cannot is a fault.
    settings::SaveConfig(path, loaded, [](const QString&, const QString&) { std::abort(); });
    settings::Settings again;
    settings::LoadConfig(path, again);
    if (again.TargetLog != loaded.TargetLog || again.CheckingSpeed != loaded.CheckingSpeed ||
        again.UpdatingSpeed != loaded.UpdatingSpeed || again.encoding != loaded.encoding)
        std::abort();
    return 0;
}
