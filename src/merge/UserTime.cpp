/*
 * Turns what a user types as a time into an instant, and an instant back into text. parseUserTime
 * trims the text and accepts a time of day, a date with or without a time, or a count back such as
 * "-15m"; resolveUserTime then needs the span of the log to place the first and the last of these.
 * Log times are microseconds while the zone and calendar work in seconds, so resolving multiplies
 * by kMicrosPerSecond and formatting divides by it, rounding down.
 */
#include "UserTime.h"

#include "CivilTime.h"

#include <cstdio>

namespace merge {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Reads a number of exactly `digits` digits at pos, moving pos past it.
std::optional<int> digitsAt(std::string_view s, std::size_t& pos, std::size_t digits)
{
    if (pos + digits > s.size())
        return {};
    int value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const char c = s[pos + i];
        if (c < '0' || c > '9')
            return {};
        value = value * 10 + (c - '0');
    }
    pos += digits;
    return value;
}

bool skip(std::string_view s, std::size_t& pos, char c)
{
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

// "HH:MM" or "HH:MM:SS" (the hour may have one digit), and nothing after it.
std::optional<TimeOfDay> timeOfDay(std::string_view s)
{
    std::size_t pos = 0;
    // "9:05" fails as two digits because of the ":" and is read again with one.
    std::optional<int> hour = digitsAt(s, pos, 2);
    if (!hour) {
        pos = 0;
        hour = digitsAt(s, pos, 1);
    }
    if (!hour || !skip(s, pos, ':'))
        return {};
    const std::optional<int> minute = digitsAt(s, pos, 2);
    if (!minute)
        return {};
    int second = 0;
    if (skip(s, pos, ':')) {
        const std::optional<int> sec = digitsAt(s, pos, 2);
        if (!sec)
            return {};
        second = *sec;
    }
    if (pos != s.size() || *hour > 23 || *minute > 59 || second > 59)
        return {};
    return TimeOfDay {*hour, *minute, second};
}

std::optional<WallTime> wallTime(std::string_view s)
{
    std::size_t pos = 0;
    const std::optional<int> year = digitsAt(s, pos, 4);
    if (!year || !skip(s, pos, '-'))
        return {};
    const std::optional<int> month = digitsAt(s, pos, 2);
    if (!month || !skip(s, pos, '-'))
        return {};
    const std::optional<int> day = digitsAt(s, pos, 2);
    if (!day || *month < 1 || *month > 12 || *day < 1 ||
        static_cast<unsigned>(*day) > daysInMonth(*year, static_cast<unsigned>(*month)))
        return {};
    // A date alone means its midnight.
    WallTime out {*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day), {0, 0, 0}};
    if (pos == s.size())
        return out;
    if (!skip(s, pos, 'T') && !skip(s, pos, ' '))
        return {};
    // Further spaces between the date and the time are allowed.
    while (skip(s, pos, ' ')) {
    }
    const std::optional<TimeOfDay> time = timeOfDay(s.substr(pos));
    if (!time)
        return {};
    out.time = *time;
    return out;
}

// "-15m": a count and one unit of s, m, h or d.
std::optional<BackFromLast> backFromLast(std::string_view s)
{
    // Three characters at least: the sign, one digit and the unit.
    if (s.size() < 3 || s[0] != '-')
        return {};
    std::int64_t unit = 0;
    switch (s.back()) {
    case 's': unit = 1; break;
    case 'm': unit = 60; break;
    case 'h': unit = 3600; break;
    case 'd': unit = kSecondsPerDay; break;
    default: return {};
    }
    const std::string_view count = s.substr(1, s.size() - 2);
    if (count.size() > 9) // a century of seconds: any longer is not a time a log spans
        return {};
    std::int64_t value = 0;
    for (const char c : count) {
        if (c < '0' || c > '9')
            return {};
        value = value * 10 + (c - '0');
    }
    return BackFromLast {value * unit};
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    // Rounds down where / truncates: floorDiv(-1, 86400) is 0 - 1 = -1, so times before 1970 fall
    // on the right day.
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

std::int64_t secondOfDay(const TimeOfDay& t)
{
    return t.hour * 3600 + t.minute * 60 + t.second;
}

} // namespace

std::optional<UserTime> parseUserTime(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (auto t = timeOfDay(text))
        return *t;
    if (auto t = wallTime(text))
        return *t;
    if (auto t = backFromLast(text))
        return *t;
    return {};
}

std::int64_t resolveUserTime(const UserTime& time, TimeSpan log, std::optional<std::int32_t> utcOffsetSeconds)
{
    LocalZone zone(utcOffsetSeconds);
    // Counts from the log's last time, not from now, and needs no zone.
    if (const auto* back = std::get_if<BackFromLast>(&time))
        return log.last - back->seconds * kMicrosPerSecond;
    if (const auto* wall = std::get_if<WallTime>(&time))
        return zone.toUtc(daysFromCivil(wall->year, wall->month, wall->day) * kSecondsPerDay + secondOfDay(wall->time)) *
               kMicrosPerSecond;
    const auto& ofDay = std::get<TimeOfDay>(time);
    // The last time's calendar day in local time, so the first choice is the day the log ends on.
    const std::int64_t lastDay = floorDiv(zone.toWall(floorDiv(log.last, kMicrosPerSecond)), kSecondsPerDay);
    const std::int64_t sameDay = zone.toUtc(lastDay * kSecondsPerDay + secondOfDay(ofDay)) * kMicrosPerSecond;
    if (sameDay <= log.last)
        return sameDay;
    // If the log ends at 00:10, "23:50" lies after its end on that day and so means the evening
    // before. Converting the previous day number, rather than taking 86400 seconds off, keeps the
    // clock time right across a daylight saving change.
    const std::int64_t dayBefore = zone.toUtc((lastDay - 1) * kSecondsPerDay + secondOfDay(ofDay)) * kMicrosPerSecond;
    // When the day before lies ahead of the log's first time, neither day is in the log, and the
    // later one is given.
    return dayBefore >= log.first ? dayBefore : sameDay;
}

std::string formatLocalTime(std::int64_t micros, std::optional<std::int32_t> utcOffsetSeconds)
{
    const std::int64_t wall = LocalZone(utcOffsetSeconds).toWall(floorDiv(micros, kMicrosPerSecond));
    const std::int64_t days = floorDiv(wall, kSecondsPerDay);
    // The floor makes this 0 to 86399 for negative times too.
    const std::int64_t second = wall - days * kSecondsPerDay;
    const CivilDate date = civilFromDays(days);
    char out[40];
    std::snprintf(out, sizeof out, "%04lld-%02u-%02u %02lld:%02lld:%02lld", static_cast<long long>(date.year), date.month,
                  date.day, static_cast<long long>(second / 3600), static_cast<long long>(second / 60 % 60),
                  static_cast<long long>(second % 60));
    return out;
}

} // namespace merge
