/*
 * Finds out which display servers answer by connecting to them and closing again, before Qt makes
 * its own connection. chooseDisplay() turns the environment into a list of platform entries,
 * probes the kinds of display they need, and returns either the entries that connected or one line
 * of error text. X connections go through connectWithRetries(), Wayland ones are tried once.
 * lostDisplayLine() builds the same form of line without probing, for a connection that failed
 * later.
 */
#include "DisplayProbe.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace platform {

namespace {

std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

enum class Kind { Wayland, X11, Other };

// The kind of display one entry of QT_QPA_PLATFORM ("name" or "name:options") needs.
Kind kindOf(const std::string& entry)
{
    // "xcb:options" gives "xcb". Without a colon find() returns npos, and substr() takes the whole
    // entry.
    const std::string name = entry.substr(0, entry.find(':'));
    if (name == "xcb")
        return Kind::X11;
    // Matches at the start of the name only, so variants such as "wayland-egl" count as Wayland
    // too.
    if (name.rfind("wayland", 0) == 0)
        return Kind::Wayland;
    return Kind::Other;
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        // Empty parts are dropped: ";xcb;" gives just "xcb". For the last part end is npos, and
        // substr() stops at the end of the text.
        if (!text.substr(start, end - start).empty())
            parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

const char kAdvice[] =
    "Skarvel is a desktop program: start it in a graphical session, or set DISPLAY to a running X server.";
const char kX11Refused[] = "no X server answers there, or it refused the connection";

// Without WAYLAND_DISPLAY the Wayland client library goes to "wayland-0".
std::string waylandName(const DisplayEnvironment& env)
{
    return env.waylandDisplay.empty() ? "wayland-0" : env.waylandDisplay;
}

// One display in the list of those tried: "X display ':0' (why)".
std::string triedDisplay(Kind kind, const std::string& name, const std::string& reason)
{
    return std::string(kind == Kind::Wayland ? "Wayland" : "X") + " display '" + name + "' (" + reason + ")";
}

std::string cannotOpenLine(const std::string& tried)
{
    return "skarvel: cannot open a display: tried " + tried + ". " + kAdvice;
}

// A connection that worked is kept apart from the next one by this much: the server takes
// connections that follow another at once less reliably.
constexpr std::chrono::milliseconds kQuietAfterConnect{5};
// With a first pause of 20 ms, five refused tries wait 20 + 40 + 80 + 160 = 300 ms in all.
constexpr int kX11Tries = 5;
constexpr std::chrono::milliseconds kX11FirstPause{20};

} // namespace

DisplayEnvironment DisplayEnvironment::current()
{
    // The values must stand in the order in which DisplayEnvironment declares its fields.
    return {variable("QT_QPA_PLATFORM"), variable("WAYLAND_DISPLAY"), variable("XDG_RUNTIME_DIR"), variable("DISPLAY")};
}

std::string tryWaylandDisplay(const std::string& name, const std::string& runtimeDir)
{
    std::string path = name;
    // name must not be empty, since front() reads its first character. chooseDisplay() passes
    // waylandName(), which puts "wayland-0" in place of an empty name.
    if (name.front() != '/') {
        if (runtimeDir.empty())
            return "XDG_RUNTIME_DIR is not set";
        path = runtimeDir + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path exactly as long as sun_path is refused as well, because the copy below includes the
    // terminating NUL.
    if (path.size() >= sizeof address.sun_path)
        return "the socket's path is too long";
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::strerror(errno);
    const int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // Saved before close(), which may overwrite errno.
    const int err = errno;
    ::close(fd);
    return connected == 0 ? std::string() : std::strerror(err);
}

std::string connectWithRetries(const std::function<ConnectTry()>& attempt, int tries,
                               std::chrono::milliseconds firstPause,
                               const std::function<void(std::chrono::milliseconds)>& pause)
{
    std::chrono::milliseconds wait = firstPause;
    // made counts the attempts including the current one, so no pause follows the last. At least
    // one attempt is made, even when tries is 0.
    for (int made = 1;; ++made) {
        const ConnectTry result = attempt();
        if (result.failure.empty() || !result.retry || made >= tries)
            return result.failure;
        pause(wait);
        wait *= 2;
    }
}

std::string tryX11Display(const std::string& name)
{
    const auto once = [&]() -> ConnectTry {
        xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
        // xcb_connect() reports failure through the connection's error state and not by a null
        // pointer. A failed connection must be disconnected too, to free it.
        const int error = xcb_connection_has_error(connection);
        xcb_disconnect(connection);
        switch (error) {
        case 0:
            return {};
        // The one case that sets retry; the others would fail the same way again.
        case XCB_CONN_ERROR:
            return {kX11Refused, true};
        case XCB_CONN_CLOSED_PARSE_ERR:
            return {"not a valid display name"};
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            return {"the server has no such screen"};
        default:
            return {"connection failed, xcb error " + std::to_string(error)};
        }
    };
    const auto sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
    const std::string failure = connectWithRetries(once, kX11Tries, kX11FirstPause, sleep);
    if (failure.empty())
        sleep(kQuietAfterConnect);
    return failure;
}

DisplayChoice chooseDisplay(const DisplayEnvironment& env)
{
    std::vector<std::string> candidates = split(env.qpaPlatform, ';');
    // A single entry of another kind keeps the whole value as it is, with nothing probed:
    // "offscreen;xcb" is returned unchanged even without an X server.
    for (const std::string& entry : candidates) {
        if (kindOf(entry) == Kind::Other)
            return {env.qpaPlatform, {}};
    }
    // Reached with QT_QPA_PLATFORM unset or holding nothing but separators. Wayland goes first, so
    // Qt prefers it when both connect.
    if (candidates.empty()) {
        if (!env.waylandDisplay.empty())
            candidates.push_back("wayland");
        if (!env.x11Display.empty())
            candidates.push_back("xcb");
    }

    // Each kind of display is tried once, however many entries need it.
    std::optional<std::string> waylandReason, x11Reason;
    std::string tried;
    const auto connects = [&](Kind kind) {
        // No value means not tried yet, an empty string means connected, and other text says why
        // it failed. A second entry of the same kind reuses the result and adds nothing to tried.
        std::optional<std::string>& reason = kind == Kind::Wayland ? waylandReason : x11Reason;
        if (!reason) {
            const std::string name = kind == Kind::X11 ? env.x11Display : waylandName(env);
            reason = kind == Kind::Wayland ? tryWaylandDisplay(name, env.runtimeDir) : tryX11Display(name);
            if (!reason->empty())
                tried += (tried.empty() ? "" : ", ") + triedDisplay(kind, name, *reason);
        }
        return reason->empty();
    };

    std::string kept;
    for (const std::string& entry : candidates) {
        const Kind kind = kindOf(entry);
        if (kind == Kind::X11 && env.x11Display.empty())
            continue; // nothing to try: Qt's X platform needs DISPLAY
        // With "wayland;xcb" and only the X server answering, kept becomes "xcb", and the Wayland
        // failure in tried goes unreported.
        if (connects(kind))
            kept += (kept.empty() ? "" : ";") + entry;
    }
    if (!kept.empty())
        return {kept, {}};
    // No connection was even attempted: neither display variable is set, or only xcb was asked for
    // without DISPLAY.
    if (tried.empty())
        return {{}, std::string("skarvel: no display found. ") + kAdvice};
    return {{}, cannotOpenLine(tried)};
}

std::string lostDisplayLine(const DisplayEnvironment& env, const std::string& platform)
{
    std::string tried;
    bool wayland = false, x11 = false;
    for (const std::string& entry : split(platform, ';')) {
        const Kind kind = kindOf(entry);
        // Any kind but Wayland selects the x11 flag here, but an Other entry is skipped below
        // before the flag is changed. "wayland;wayland-egl" names the Wayland display once.
        bool& named = kind == Kind::Wayland ? wayland : x11;
        if (kind == Kind::Other || named)
            continue;
        named = true;
        tried += (tried.empty() ? "" : ", ") +
                 (kind == Kind::X11 ? triedDisplay(kind, env.x11Display, kX11Refused)
                                    : triedDisplay(kind, waylandName(env), "the compositor refused the connection"));
    }
    if (tried.empty())
        return std::string("skarvel: no display found. ") + kAdvice;
    return cannotOpenLine(tried);
}

} // namespace platform
