#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace merge {

// A time of day, on a day the log decides.
struct TimeOfDay {
    int hour;
    int minute;
    int second;
    bool operator==(const TimeOfDay&) const = default;
};

// A date and time of the local wall clock.
struct WallTime {
    std::int64_t year;
    unsigned month;
    unsigned day;
    TimeOfDay time;
    bool operator==(const WallTime&) const = default;
};

// Back from the log's last time by this many seconds.
struct BackFromLast {
    std::int64_t seconds;
    bool operator==(const BackFromLast&) const = default;
};

using UserTime = std::variant<TimeOfDay, WallTime, BackFromLast>;

// What the user typed to go to a time, read without the log: "09:30" and "09:30:15",
// "2026-12-16 09:30" and "2026-12-16 09:30:15" (also with a "T", or the date alone for its
// midnight), "-15m", "-2h", "-30s" and "-1d". Spaces around are ignored; anything else is none.
std::optional<UserTime> parseUserTime(std::string_view text);

// The first and last time of a log, in microseconds since the Unix epoch, UTC.
struct TimeSpan {
    std::int64_t first;
    std::int64_t last;
};

// The instant, in microseconds since the Unix epoch (UTC), that a typed time stands for in a log
// of these times. Typed times are of the local wall clock (utcOffsetSeconds from UTC; unset: the
// process's time zone). A time of day is of the day of the log's last time, unless it is later
// than the last time and the log reaches back to it on the day before (23:50 in a log that went
// on past midnight): then of the day before.
std::int64_t resolveUserTime(const UserTime& time, TimeSpan log, std::optional<std::int32_t> utcOffsetSeconds);

// A time as the local wall clock shows it, to the second: "2026-12-16 09:30:15".
std::string formatLocalTime(std::int64_t micros, std::optional<std::int32_t> utcOffsetSeconds);

} // namespace merge
