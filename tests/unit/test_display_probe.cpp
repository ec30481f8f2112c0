/*
 * Checks how a Qt platform is chosen from the display variables, using a real listening socket in
 * a temporary folder and an X display number that is not in use. The table rows hold placeholders
 * that are filled in when each test runs, after which the chosen platform or a part of the failure
 * line is compared. The retry tests play back scripted outcomes and record the pauses instead of
 * sleeping, so they take no real time. The last test holds the line for a lost display to the
 * wording that the probe itself uses.
 */
#include "TestFiles.h"
#include "platform/DisplayProbe.h"

#include <gtest/gtest.h>
#include <deque>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using platform::DisplayEnvironment;

// A socket that takes connections the way a compositor's does (nothing is ever said on it).
class ListeningSocket {
public:
    // The descriptor is opened here and checked in the body, before bind uses it.
    explicit ListeningSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // copy writes no terminating zero. The address starts zeroed and its last byte is left out
        // of the copy, so the path always ends in one.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        // Listening is enough for a client's connect to succeed: the kernel queues the connection,
        // and nobody has to accept it.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 4) != 0)
            throw std::runtime_error("cannot listen at " + path);
    }
    // Closing ends the listening but leaves the socket's name in the file system.
    ~ListeningSocket() { ::close(fd_); }

private:
    int fd_;
};

// An X display that no server holds.
std::string freeX11Display()
{
    struct stat st {};
    int n = 99;
    // A number counts as taken if either its socket or its lock file exists. With a lock for 99
    // and nothing for 100, the result is ":100".
    while (::stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &st) == 0 ||
           ::stat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &st) == 0)
        ++n;
    return ":" + std::to_string(n);
}

// One row of the table. The name becomes part of the test's name, so it may hold only letters,
// digits and underscores.
struct ProbeCase {
    const char* name;
    // In the environment, "{dir}" stands for a folder holding a listening socket "wayland-live" and
    // a plain file "not-a-socket", and "{nox}" for an X display with no server.
    DisplayEnvironment env;
    std::string platform;   // what QT_QPA_PLATFORM becomes; empty when start-up fails
    // Compared only when platform is empty; it may hold placeholders too.
    std::string failureHas; // a part of the failure line
};

// Adds nothing of its own; it ties the test body to the rows given to it below.
class DisplayProbeCases : public ::testing::TestWithParam<ProbeCase> {};

// Replaces each placeholder wherever it occurs. The search goes on behind the inserted text, so a
// value that held a placeholder itself could not loop for ever. The folder brings its own final
// slash: "{dir}wayland-live" with "/tmp/x/" becomes "/tmp/x/wayland-live".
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
    // Must be a named object that lives until chooseDisplay returns, or the probe would find a
    // socket with no listener.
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
    // An empty platform in the row means that the choice must fail, and only then is the failure
    // text searched. Otherwise it must be empty.
    if (c.platform.empty())
        EXPECT_NE(choice.failure.find(fill(c.failureHas, dir, noX)), std::string::npos) << choice.failure;
    else
        EXPECT_EQ(choice.failure, "");
}

// The four strings are qpaPlatform, waylandDisplay, runtimeDir and x11Display. In
// ListKeepsOnlyWhatConnects "xcb" drops out because {nox} has no server, and both Wayland names
// stay in their order. One platform that needs no display, as in "xcb;offscreen", leaves the whole
// list untouched.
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

// Each try's outcome in turn: "" works, "refused" may go otherwise next time, "bad name" never will.
struct RetryCase {
    const char* name;
    // Used up from the front. Once it is empty each further try is refused, so an empty list means
    // refused every time.
    std::vector<std::string> outcomes;
    std::string failure;      // what is reported at the end
    int tries;                // how many were made
    // One entry fewer than the tries, as there is no pause after the last one.
    std::vector<long> pauses; // milliseconds slept between them
};

class ConnectRetries : public ::testing::TestWithParam<RetryCase> {};

TEST_P(ConnectRetries, TryAgainOnlyWhatMayGoOtherwise)
{
    const RetryCase& c = GetParam();
    std::deque<std::string> outcomes(c.outcomes.begin(), c.outcomes.end());
    int tries = 0;
    std::vector<long> pauses;
    const std::string failure = platform::connectWithRetries(
        [&] {
            ++tries;
            const std::string outcome = outcomes.empty() ? "refused" : outcomes.front();
            if (!outcomes.empty())
                outcomes.pop_front();
            // The second value says whether another try makes sense, which here holds for
            // "refused" alone.
            return platform::ConnectTry{outcome, outcome == "refused"};
        },
        5, std::chrono::milliseconds(20), [&](std::chrono::milliseconds pause) { pauses.push_back(pause.count()); });
    // An empty failure means that a try worked.
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(tries, c.tries);
    EXPECT_EQ(pauses, c.pauses);
}

// The pause starts at 20 ms and doubles, so five refusals give 20, 40, 80 and 160. In
// RefusedThenWrong the first try pauses for 20 ms, the second ends it with "bad name", and the
// success behind it is never reached.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ConnectRetries,
    ::testing::Values(RetryCase{"WorksAtOnce", {""}, "", 1, {}},
                      RetryCase{"RefusedTwiceThenTaken", {"refused", "refused", ""}, "", 3, {20, 40}},
                      RetryCase{"RefusedEveryTime", {}, "refused", 5, {20, 40, 80, 160}},
                      RetryCase{"WrongNameIsNotTriedAgain", {"bad name"}, "bad name", 1, {}},
                      RetryCase{"RefusedThenWrong", {"refused", "bad name", ""}, "bad name", 2, {20}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(DisplayProbe, LineForALostDisplayIsTheProbesLine)
{
    // What the probe says when X refuses it, Qt's failure on the same display says too.
    DisplayEnvironment env;
    env.x11Display = freeX11Display();
    EXPECT_EQ(platform::lostDisplayLine(env, "xcb"), platform::chooseDisplay(env).failure);
    // Each display Qt was given is named once; platforms that need none are not.
    env.waylandDisplay = "wayland-7";
    // Two of the names are Wayland ones that share a display, and the last is no known platform.
    const std::string both = platform::lostDisplayLine(env, "wayland-egl;xcb;wayland;nonesuch");
    // rfind with position 0 tests whether the line starts with this text. The text stops at the
    // bracket, which leaves the reason open.
    EXPECT_EQ(both.rfind("skarvel: cannot open a display: tried Wayland display 'wayland-7' (", 0), 0u) << both;
    EXPECT_NE(both.find("), X display '" + env.x11Display + "' (no X server answers there"), std::string::npos) << both;
    // Searches again from just behind the first hit; finding nothing proves that the display is
    // named once.
    EXPECT_EQ(both.find("wayland-7", both.find("wayland-7") + 1), std::string::npos) << both;
    EXPECT_EQ(both.find("nonesuch"), std::string::npos) << both;
}

} // namespace
