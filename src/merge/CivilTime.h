#pragma once
#include <cstdint>
#include <optional>

namespace merge {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar (month 1-12).
constexpr std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

CivilDate civilFromDays(std::int64_t days);

constexpr bool isLeapYear(std::int64_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr unsigned daysInMonth(std::int64_t year, unsigned month)
{
    constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Local time for times written without a zone: a fixed offset from UTC, or the process's time
// zone (TZ), daylight saving time included. Wall-clock times are counted in seconds as if they
// were UTC ("wall seconds").
class LocalZone {
public:
    explicit LocalZone(std::optional<std::int32_t> fixedOffsetSeconds) : fixed_(fixedOffsetSeconds) {}

    // The UTC time of a local wall-clock time. A time that the zone skips (the hour lost when
    // daylight saving time starts) or repeats (the hour gained when it ends) gets one of the
    // offsets around it, as mktime chooses. The zone's answer is kept for the last minute asked
    // about, so a log's lines cost one system call a minute of log.
    std::int64_t toUtc(std::int64_t wallSeconds);
    // The local wall clock at a UTC time.
    std::int64_t toWall(std::int64_t utcSeconds) const;

private:
    std::optional<std::int32_t> fixed_;
    std::int64_t cachedMinute_ = INT64_MIN;
    std::int64_t cachedOffset_ = 0;
};

} // namespace merge
