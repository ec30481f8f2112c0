#include "DisplayProbe.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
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
    const std::string name = entry.substr(0, entry.find(':'));
    if (name == "xcb")
        return Kind::X11;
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
        if (!text.substr(start, end - start).empty())
            parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

const char kAdvice[] =
    "Skarvel is a desktop program: start it in a graphical session, or set DISPLAY to a running X server.";

} // namespace

DisplayEnvironment DisplayEnvironment::current()
{
    return {variable("QT_QPA_PLATFORM"), variable("WAYLAND_DISPLAY"), variable("XDG_RUNTIME_DIR"), variable("DISPLAY")};
}

std::string tryWaylandDisplay(const std::string& name, const std::string& runtimeDir)
{
    std::string path = name;
    if (name.front() != '/') {
        if (runtimeDir.empty())
            return "XDG_RUNTIME_DIR is not set";
        path = runtimeDir + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return "the socket's path is too long";
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::strerror(errno);
    const int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int err = errno;
    ::close(fd);
    return connected == 0 ? std::string() : std::strerror(err);
}

std::string tryX11Display(const std::string& name)
{
    xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    switch (error) {
    case 0:
        return {};
    case XCB_CONN_ERROR:
        return "no X server answers there, or it refused the connection";
    case XCB_CONN_CLOSED_PARSE_ERR:
        return "not a valid display name";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return "the server has no such screen";
    default:
        return "connection failed, xcb error " + std::to_string(error);
    }
}

DisplayChoice chooseDisplay(const DisplayEnvironment& env)
{
    std::vector<std::string> candidates = split(env.qpaPlatform, ';');
    for (const std::string& entry : candidates) {
        if (kindOf(entry) == Kind::Other)
            return {env.qpaPlatform, {}};
    }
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
        std::optional<std::string>& reason = kind == Kind::Wayland ? waylandReason : x11Reason;
        if (!reason) {
            // Without WAYLAND_DISPLAY the Wayland client library goes to "wayland-0".
            const std::string wayland = env.waylandDisplay.empty() ? "wayland-0" : env.waylandDisplay;
            const std::string name = kind == Kind::X11 ? env.x11Display : wayland;
            reason = kind == Kind::Wayland ? tryWaylandDisplay(name, env.runtimeDir) : tryX11Display(name);
            if (!reason->empty())
                tried += (tried.empty() ? "" : ", ") + std::string(kind == Kind::Wayland ? "Wayland" : "X") +
                         " display '" + name + "' (" + *reason + ")";
        }
        return reason->empty();
    };

    std::string kept;
    for (const std::string& entry : candidates) {
        const Kind kind = kindOf(entry);
        if (kind == Kind::X11 && env.x11Display.empty())
            continue; // nothing to try: Qt's X platform needs DISPLAY
        if (connects(kind))
            kept += (kept.empty() ? "" : ";") + entry;
    }
    if (!kept.empty())
        return {kept, {}};
    if (tried.empty())
        return {{}, std::string("skarvel: no display found. ") + kAdvice};
    return {{}, "skarvel: cannot open a display: tried " + tried + ". " + kAdvice};
}

} // namespace platform
