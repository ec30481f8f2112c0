#pragma once
#include <chrono>
#include <functional>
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

// The line for displays that the probe reached but Qt then could not connect to: platform is
// what chooseDisplay chose, and the line names each display it needs, in the probe's form.
std::string lostDisplayLine(const DisplayEnvironment& env, const std::string& platform);

// One try at a connection: failure is empty when it worked, otherwise why not; retry says
// whether another try may go otherwise (a server that refused, not a name that is wrong).
struct ConnectTry {
    std::string failure;
    bool retry = false;
};

// Makes attempt up to tries times while it fails in a way worth retrying, pausing firstPause
// before the second try and twice the pause before each further one: an X server under load
// refuses some connections that follow another at once, and takes them a moment later.
// pause sleeps; tests pass one that only notes. Returns the last failure, empty when one worked.
std::string connectWithRetries(const std::function<ConnectTry()>& attempt, int tries,
                               std::chrono::milliseconds firstPause,
                               const std::function<void(std::chrono::milliseconds)>& pause);

// Connects to a Wayland compositor's socket and closes it again: empty when that worked,
// otherwise why not.
std::string tryWaylandDisplay(const std::string& name, const std::string& runtimeDir);
// Opens an X connection and closes it again: empty when that worked, otherwise why not. A
// refused connection is tried again a few times first; after one that worked it waits a few
// milliseconds, so that Qt's own connection does not follow it at once.
std::string tryX11Display(const std::string& name);

} // namespace platform
