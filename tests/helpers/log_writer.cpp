// Plays the log writer in tests and benchmarks:
//   log_writer FILE append TEXT          appends TEXT; \n, \r, \t, \\ and \xHH are interpreted
//   log_writer FILE truncate SIZE        cuts (or extends) the file to SIZE bytes
//   log_writer FILE lines RATE SECONDS   appends numbered lines "line 00000001 ..." at RATE lines a
//                                        second for SECONDS, in small bursts, and prints the count
//   log_writer FILE stamped RATE SECONDS the same, each line led by the time it is written, as
//                                        "2026-12-17T09:00:00.123456Z line 00000001 ..."
//   log_writer FILE timed RATE SECONDS TIMES
//                                        the same, and before each write() notes in TIMES a line
//                                        "FIRST COUNT NS": the burst's first line (from 0), its
//                                        number of lines and the steady clock in nanoseconds
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::string unescape(const char* s)
{
    std::string out;
    for (; *s; ++s) {
        if (*s != '\\' || !s[1]) {
            out += *s;
            continue;
        }
        ++s;
        switch (*s) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x':
            if (s[1] && s[2]) {
                const char hex[3] = {s[1], s[2], 0};
                out += static_cast<char>(std::strtol(hex, nullptr, 16));
                s += 2;
            }
            break;
        default: out += *s;
        }
    }
    return out;
}

bool writeAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

int usage()
{
    std::fprintf(stderr, "usage: log_writer FILE append TEXT | truncate SIZE | lines|stamped RATE SECONDS\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return usage();
    const char* path = argv[1];
    const std::string command = argv[2];
    if (command == "truncate")
        return ::truncate(path, std::atoll(argv[3])) == 0 ? 0 : 1;

    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path);
        return 1;
    }
    if (command == "append")
        return writeAll(fd, unescape(argv[3])) ? 0 : 1;
    const bool timed = command == "timed";
    const bool stamped = command == "stamped";
    if ((command != "lines" && !timed && !stamped) || argc < 5 || (timed && argc < 6))
        return usage();
    FILE* times = timed ? std::fopen(argv[5], "w") : nullptr;
    if (timed && !times) {
        std::perror(argv[5]);
        return 1;
    }

    const double rate = std::atof(argv[3]);
    const double seconds = std::atof(argv[4]);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    long written = 0;
    char line[128];
    for (;;) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (elapsed >= seconds)
            break;
        const long due = static_cast<long>(elapsed * rate);
        std::string burst;
        const long first = written;
        char stamp[40] = "";
        if (stamped) {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
            const std::time_t secs = static_cast<std::time_t>(micros / 1000000);
            std::tm utc{};
            gmtime_r(&secs, &utc);
            const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
            std::snprintf(stamp + n, sizeof stamp - n, ".%06ldZ ", static_cast<long>(micros % 1000000));
        }
        for (; written < due; ++written) {
            const int n = std::snprintf(line, sizeof line, "%sline %08ld of the fast writer, padded to look like a log\n",
                                        stamp, written + 1);
            burst.append(line, static_cast<std::size_t>(n));
        }
        if (times && !burst.empty())
            std::fprintf(times, "%ld %ld %lld\n", first, written - first,
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                    Clock::now().time_since_epoch()).count()));
        if (!burst.empty() && !writeAll(fd, burst))
            return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (times)
        std::fclose(times);
    std::printf("%ld\n", written);
    return 0;
}
