#pragma once
#include <string>

namespace platform {

// The environment variables that decide where the program's windows can go. An empty value
// counts as unset.
struct DisplayEnvironment {
    std::string qpaPlatform;    // QT_QPA_PLATFORM
    std::string waylandDisplay; // WAYLAND_DISPLAY: a socket name in runtimeDir, or an absolute path
    std::string runtimeDir;     // XDG_RUNTIME_DIR
    std::string x11Display;     // DISPLAY
    static DisplayEnvironment current();
};

// What start-up does with the display. Either platform is the value for QT_QPA_PLATFORM, or
// failure is the one line to tell the user before exiting with status 1.
struct DisplayChoice {
    std::string platform;
    std::string failure;
};

// Decides, before Qt starts, which windowing platform can really be reached, since Qt aborts
// when the one it starts cannot connect. A platform named in QT_QPA_PLATFORM that needs no
// display (offscreen, vnc, ...) is kept as it is. Otherwise Wayland (when WAYLAND_DISPLAY is
// set) and then X (when DISPLAY is set) are tried, or those that QT_QPA_PLATFORM names, in its
// order; every one that connects is kept, in order, so that Qt can fall back to the next.
DisplayChoice chooseDisplay(const DisplayEnvironment& env);

// Connects to a Wayland compositor's socket and closes it again: empty when that worked,
// otherwise why not.
std::string tryWaylandDisplay(const std::string& name, const std::string& runtimeDir);
// Opens an X connection and closes it again: empty when that worked, otherwise why not.
std::string tryX11Display(const std::string& name);

} // namespace platform
