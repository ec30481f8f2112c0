// Loads an X server with connections, as many clients starting at once would:
//   x_connect_loop SECONDS    connects to $DISPLAY and disconnects again, back to back, until
//                             SECONDS have passed or it is asked to end (SIGTERM, SIGINT),
//                             then prints "CONNECTS REFUSED"
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {
volatile std::sig_atomic_t ending = 0;
void end(int)
{
    ending = 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: x_connect_loop SECONDS\n");
        return 2;
    }
    std::signal(SIGTERM, end);
    std::signal(SIGINT, end);
    // A server that drops a connection before the client has written to it would end this
    // program with SIGPIPE instead of counting a refusal.
    std::signal(SIGPIPE, SIG_IGN);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::atof(argv[1]));
    long connects = 0, refused = 0;
    while (!ending && std::chrono::steady_clock::now() < until) {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        ++connects;
        if (xcb_connection_has_error(connection))
            ++refused;
        xcb_disconnect(connection);
    }
    std::printf("%ld %ld\n", connects, refused);
    return 0;
}
