#include "TestFiles.h"
#include "platform/DisplayProbe.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using platform::DisplayEnvironment;

// A socket that takes connections the way a compositor's does (nothing is ever said on it).
class ListeningSocket {
public:
    explicit ListeningSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 4) != 0)
            throw std::runtime_error("cannot listen at " + path);
    }
    ~ListeningSocket() { ::close(fd_); }

private:
    int fd_;
};

// An X display that no server holds.
std::string freeX11Display()
{
    struct stat st {};
    int n = 99;
    while (::stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &st) == 0 ||
           ::stat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &st) == 0)
        ++n;
    return ":" + std::to_string(n);
}

struct ProbeCase {
    const char* name;
    // In the environment, "{dir}" stands for a folder holding a listening socket "wayland-live" and
    // a plain file "not-a-socket", and "{nox}" for an X display with no server.
    DisplayEnvironment env;
    std::string platform;   // what QT_QPA_PLATFORM becomes; empty when start-up fails
    std::string failureHas; // a part of the failure line
};

class DisplayProbeCases : public ::testing::TestWithParam<ProbeCase> {};

std::string fill(std::string s, const std::string& dir, const std::string& noX)
{
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"{dir}", dir}, {"{nox}", noX}}) {
        for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
    }
    return s;
}

TEST_P(DisplayProbeCases, ChoosesWhatConnects)
{
    const ProbeCase& c = GetParam();
    TestFolder folder;
    const std::string dir = folder.path("");
    const ListeningSocket compositor(dir + "wayland-live");
    folder.write("not-a-socket", "");
    const std::string noX = freeX11Display();
    DisplayEnvironment env;
    env.qpaPlatform = fill(c.env.qpaPlatform, dir, noX);
    env.waylandDisplay = fill(c.env.waylandDisplay, dir, noX);
    env.runtimeDir = fill(c.env.runtimeDir, dir, noX);
    env.x11Display = fill(c.env.x11Display, dir, noX);

    const platform::DisplayChoice choice = platform::chooseDisplay(env);
    EXPECT_EQ(choice.platform, c.platform);
    if (c.platform.empty())
        EXPECT_NE(choice.failure.find(fill(c.failureHas, dir, noX)), std::string::npos) << choice.failure;
    else
        EXPECT_EQ(choice.failure, "");
}

INSTANTIATE_TEST_SUITE_P(
    Environments, DisplayProbeCases,
    ::testing::Values(
        ProbeCase{"SocketNameInTheRuntimeFolder", {"", "wayland-live", "{dir}", ""}, "wayland", ""},
        ProbeCase{"AbsoluteSocketPath", {"", "{dir}wayland-live", "", ""}, "wayland", ""},
        ProbeCase{"CompositorThereXNot", {"", "wayland-live", "{dir}", "{nox}"}, "wayland", ""},
        ProbeCase{"NamedWaylandVariantKeptAsNamed", {"wayland-egl", "wayland-live", "{dir}", "{nox}"},
                  "wayland-egl", ""},
        ProbeCase{"ListKeepsOnlyWhatConnects", {"xcb;wayland-egl;wayland", "wayland-live", "{dir}", "{nox}"},
                  "wayland-egl;wayland", ""},
        ProbeCase{"PlatformWithoutDisplayUntouched", {"offscreen", "", "", ""}, "offscreen", ""},
        ProbeCase{"ListWithAPlatformWithoutDisplayUntouched", {"xcb;offscreen", "", "", "{nox}"}, "xcb;offscreen", ""},
        ProbeCase{"NothingNamed", {"", "", "{dir}", ""}, "", "skarvel: no display found."},
        ProbeCase{"RelativeNameWithoutRuntimeFolder", {"", "wayland-live", "", ""}, "",
                  "tried Wayland display 'wayland-live' (XDG_RUNTIME_DIR is not set)"},
        ProbeCase{"FileThatIsNoSocket", {"", "not-a-socket", "{dir}", "{nox}"}, "",
                  "tried Wayland display 'not-a-socket' (Connection refused), X display '{nox}' (no X server"},
        ProbeCase{"WaylandAskedForWithoutNameGoesToWayland0", {"wayland", "", "{dir}", ""}, "",
                  "tried Wayland display 'wayland-0' (No such file or directory)"}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
