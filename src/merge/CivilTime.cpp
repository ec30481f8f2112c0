/*
 * Converts between wall-clock seconds and UTC, with calendar dates as the step between them. Going
 * to UTC, the wall time is split into date fields for mktime and the resulting offset is kept for
 * that minute; going back, localtime_r's fields are put together again through daysFromCivil. A
 * fixed offset bypasses both. toUtc changes the cached minute and offset without a lock, so
 * threads must not share one zone object for it.
 */
#include "CivilTime.h"

#include <ctime>

namespace merge {

namespace {

// Rounds down where / rounds towards zero, so times before 1970 land in the right minute: -1 / 60
// is 0, but this gives -1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

} // namespace

CivilDate civilFromDays(std::int64_t days)
{
    // Counts from 0000-03-01, which puts a leap day at the end of its year. Day 0 becomes 719468:
    // era 4, year 369, day of year 306, thus 1970-01-01.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a year that began in March, so they belong to the next calendar
    // year.
    return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2), month, day};
}

std::int64_t LocalZone::toUtc(std::int64_t wallSeconds)
{
    if (fixed_)
        return wallSeconds - *fixed_;
    const std::int64_t minute = floorDiv(wallSeconds, 60);
    if (minute != cachedMinute_) {
        const std::int64_t minuteStart = minute * 60;
        const std::int64_t days = floorDiv(minuteStart, 86400);
        const CivilDate date = civilFromDays(days);
        const std::int64_t secondOfDay = minuteStart - days * 86400;
        std::tm fields {};
        fields.tm_year = static_cast<int>(date.year - 1900);
        fields.tm_mon = static_cast<int>(date.month) - 1;
        fields.tm_mday = static_cast<int>(date.day);
        fields.tm_hour = static_cast<int>(secondOfDay / 3600);
        fields.tm_min = static_cast<int>(secondOfDay / 60 % 60);
        // Negative lets mktime work out whether daylight saving time applies.
        fields.tm_isdst = -1;
        cachedOffset_ = minuteStart - static_cast<std::int64_t>(std::mktime(&fields));
        cachedMinute_ = minute;
    }
    return wallSeconds - cachedOffset_;
}

std::int64_t LocalZone::toWall(std::int64_t utcSeconds) const
{
    if (fixed_)
        return utcSeconds + *fixed_;
    const auto t = static_cast<std::time_t>(utcSeconds);
    tzset(); // localtime_r may keep the zone it read first
    std::tm fields {};
    if (!localtime_r(&t, &fields))
        return utcSeconds;
    return daysFromCivil(fields.tm_year + 1900, static_cast<unsigned>(fields.tm_mon + 1),
                         static_cast<unsigned>(fields.tm_mday)) * 86400 +
           fields.tm_hour * 3600 + fields.tm_min * 60 + fields.tm_sec;
}

} // namespace merge
