// The time typed to go to: each accepted form read, junk refused, and the instant each stands
// for in a log: the day of the log's last time, the day before across midnight, local time.
#include "merge/UserTime.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

using merge::BackFromLast;
using merge::TimeOfDay;
using merge::TimeSpan;
using merge::UserTime;
using merge::WallTime;

namespace {

// Instants here are microseconds since 1970 in UTC, so the expected values can be written as sums
// of these units.
constexpr std::int64_t kSecond = 1'000'000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
// 2026-12-16T09:00:00Z.
constexpr std::int64_t k0900 = 1797411600 * kSecond;
// The cases that cross a day boundary are built around this instant: kMidnight - kHour is 23:00 on
// the 15th.
constexpr std::int64_t kMidnight = k0900 - 9 * kHour; // 2026-12-16T00:00:00Z

struct ParseCase {
    const char* name;
    std::string typed;
    // No value means the text must be refused.
    std::optional<UserTime> read;
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay beside the
// type. Failures then show the row's name instead of its raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class TypedTimes : public ::testing::TestWithParam<ParseCase> {};

} // namespace

TEST_P(TypedTimes, AreReadOrRefused)
{
    // The expected value fixes the form as well as the numbers: a time without a date must come
    // back as a TimeOfDay, not as a WallTime with some day filled in.
    EXPECT_EQ(merge::parseUserTime(GetParam().typed), GetParam().read) << GetParam().typed;
}

// Counts back are expected in seconds, so "-15m" is 900 and "-2h" is 7200, and zero is a valid
// count. An hour may have one digit, but minutes need two: "9:05" is read and "09:5" is not. The
// last function turns the row's name into part of the test's name, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, TypedTimes,
    ::testing::Values(
        ParseCase {"HoursMinutes", "09:30", TimeOfDay {9, 30, 0}},
        ParseCase {"WithSeconds", "09:30:15", TimeOfDay {9, 30, 15}},
        ParseCase {"OneDigitHour", "9:05", TimeOfDay {9, 5, 0}},
        ParseCase {"Midnight", "00:00", TimeOfDay {0, 0, 0}},
        ParseCase {"LastSecondOfTheDay", "23:59:59", TimeOfDay {23, 59, 59}},
        ParseCase {"SpacesAround", "  09:30 \t", TimeOfDay {9, 30, 0}},
        ParseCase {"DateAndTime", "2026-12-16 09:30", WallTime {2026, 12, 16, {9, 30, 0}}},
        ParseCase {"DateAndTimeWithSeconds", "2026-12-16 09:30:15", WallTime {2026, 12, 16, {9, 30, 15}}},
        ParseCase {"DateTAndTime", "2026-12-16T09:30:15", WallTime {2026, 12, 16, {9, 30, 15}}},
        ParseCase {"DateAloneIsItsMidnight", "2026-12-16", WallTime {2026, 12, 16, {0, 0, 0}}},
        ParseCase {"LeapDay", "2024-02-29 12:00", WallTime {2024, 2, 29, {12, 0, 0}}},
        ParseCase {"MinutesBack", "-15m", BackFromLast {15 * 60}},
        ParseCase {"HoursBack", "-2h", BackFromLast {2 * 3600}},
        ParseCase {"SecondsBack", "-30s", BackFromLast {30}},
        ParseCase {"DaysBack", "-1d", BackFromLast {86400}},
        ParseCase {"NothingBack", "-0m", BackFromLast {0}},
        ParseCase {"Empty", "", std::nullopt},
        ParseCase {"Spaces", "   ", std::nullopt},
        ParseCase {"Words", "yesterday", std::nullopt},
        ParseCase {"HourAlone", "09", std::nullopt},
        ParseCase {"HourPastTheDay", "24:00", std::nullopt},
        ParseCase {"MinutePastTheHour", "09:60", std::nullopt},
        ParseCase {"SecondPastTheMinute", "09:30:60", std::nullopt},
        ParseCase {"OneDigitMinute", "09:5", std::nullopt},
        ParseCase {"ThreeDigitHour", "009:30", std::nullopt},
        ParseCase {"TrailingColon", "09:30:", std::nullopt},
        ParseCase {"TextAfter", "09:30 pm", std::nullopt},
        ParseCase {"NoLeapDay", "2026-02-29 12:00", std::nullopt},
        ParseCase {"MonthThirteen", "2026-13-01 12:00", std::nullopt},
        ParseCase {"DayZero", "2026-12-00 12:00", std::nullopt},
        ParseCase {"DateThenJunk", "2026-12-16 x", std::nullopt},
        ParseCase {"DayFirst", "16/12/2026 09:30", std::nullopt},
        ParseCase {"BackWithoutCount", "-m", std::nullopt},
        ParseCase {"BackWithoutUnit", "-15", std::nullopt},
        ParseCase {"BackInWeeks", "-2w", std::nullopt},
        ParseCase {"ForwardFromLast", "+15m", std::nullopt},
        ParseCase {"BackTwoUnits", "-1h30m", std::nullopt},
        ParseCase {"BackTooFar", "-9999999999s", std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

namespace {

struct ResolveCase {
    const char* name;
    UserTime typed;
    // The log's first and last time. The last one sets the day of a bare time and is where a count
    // back starts; the first decides whether the day before can be meant.
    TimeSpan log;
    // Seconds to add to UTC to get local time. The rows of the table below each fix one; without a
    // value the process's time zone applies, which has its own test.
    std::optional<std::int32_t> utcOffset;
    std::int64_t micros;
};

void PrintTo(const ResolveCase& c, std::ostream* os)
{
    *os << c.name;
}

class TypedInstants : public ::testing::TestWithParam<ResolveCase> {};

} // namespace

TEST_P(TypedInstants, AreOfTheLogsDays)
{
    const ResolveCase& c = GetParam();
    EXPECT_EQ(merge::resolveUserTime(c.typed, c.log, c.utcOffset), c.micros);
}

// With the last time at 00:10, a typed 23:50 would be later than the log's end, and the log
// reaches back to 23:00 the day before, so it means that day: kMidnight - 10 minutes. A typed
// 00:05 is not past the end and stays on the 16th. With an offset of -5 hours, 09:30 local is
// 14:30 UTC, which is k0900 + 5 h 30 min. A count back ignores the offset and keeps the fraction
// of the last time, here 123456 microseconds.
INSTANTIATE_TEST_SUITE_P(
    Table, TypedInstants,
    ::testing::Values(
        // A log of 2026-12-16, 08:00 to 10:00 UTC.
        ResolveCase {"TimeOfDayIsOfTheLastDay", TimeOfDay {9, 30, 0}, {k0900 - kHour, k0900 + kHour}, 0, k0900 + 30 * kMinute},
        ResolveCase {"TimeOfDayIsLocal", TimeOfDay {10, 30, 0}, {k0900 - kHour, k0900 + kHour}, 3600, k0900 + 30 * kMinute},
        ResolveCase {"TimeOfDayAtTheLastTime", TimeOfDay {10, 0, 0}, {k0900 - kHour, k0900 + kHour}, 0, k0900 + kHour},
        // Later than the log's last time and the log does not reach back to the day before: the
        // same day, which no line is at or after.
        ResolveCase {"TimeOfDayAfterTheLog", TimeOfDay {11, 0, 0}, {k0900 - kHour, k0900 + kHour}, 0, k0900 + 2 * kHour},
        // A log from 23:00 on the 15th to 00:10 on the 16th.
        ResolveCase {"TimeOfDayBeforeMidnight", TimeOfDay {23, 50, 0}, {kMidnight - kHour, kMidnight + 10 * kMinute}, 0, kMidnight - 10 * kMinute},
        ResolveCase {"TimeOfDayAfterMidnight", TimeOfDay {0, 5, 0}, {kMidnight - kHour, kMidnight + 10 * kMinute}, 0, kMidnight + 5 * kMinute},
        // The last time is 23:30 UTC, 00:30 on the 17th in local time (UTC+1): 00:15 is local.
        ResolveCase {"LocalDayIsNotTheUtcDay", TimeOfDay {0, 15, 0}, {kMidnight + 23 * kHour, kMidnight + 23 * kHour + 30 * kMinute}, 3600, kMidnight + 23 * kHour + 15 * kMinute},
        ResolveCase {"DateAndTimeIsLocal", WallTime {2026, 12, 16, {9, 30, 0}}, {k0900, k0900}, -5 * 3600, k0900 + 5 * kHour + 30 * kMinute},
        ResolveCase {"DateAndTimeOutsideTheLog", WallTime {2025, 1, 1, {0, 0, 0}}, {k0900, k0900}, 0, 1735689600 * kSecond},
        ResolveCase {"BackFromTheLastTime", BackFromLast {15 * 60}, {k0900 - kHour, k0900 + 123'456}, 3600, k0900 - 15 * kMinute + 123'456},
        ResolveCase {"BackAcrossMidnight", BackFromLast {15 * 60}, {kMidnight - kHour, kMidnight + 5 * kMinute}, 0, kMidnight - 10 * kMinute},
        ResolveCase {"HoursBackAcrossMidnight", BackFromLast {2 * 3600}, {kMidnight - kHour, kMidnight + kHour}, 0, kMidnight - kHour},
        ResolveCase {"DaysBack", BackFromLast {86400}, {k0900, k0900}, 0, k0900 - 24 * kHour}),
    [](const auto& row) { return std::string(row.param.name); });

// The process's time zone, daylight saving time included, when no offset is fixed.
TEST(TypedInstants, FollowTheProcessTimeZone)
{
    const char* before = std::getenv("TZ");
    // Copied because setenv may invalidate the text getenv points to. After that, before is used
    // only to tell whether TZ was set.
    const std::string kept = before ? before : "";
    // In this notation the sign counts westwards, so CET-1 is one hour ahead of UTC. Summer time
    // runs from the last Sunday of March to the last Sunday of October. With the rule spelled out,
    // no installed zone data is needed.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1); // Central Europe, with summer time
    tzset();
    // 2026-07-01T09:30 in Berlin is 07:30 UTC (summer time); in December it is 08:30 UTC.
    const std::int64_t july = 1782891000 * kSecond; // 2026-07-01T07:30:00Z
    // The last time is 08:30 UTC, 10:30 in summer time, so 09:30 is earlier on the same local day
    // and falls on the log's first time.
    EXPECT_EQ(merge::resolveUserTime(TimeOfDay {9, 30, 0}, {july, july + kHour}, std::nullopt), july);
    // Winter time is one hour ahead, so 09:30 is 08:30 UTC. That is half an hour before the log
    // begins, and the answer is not moved to its start.
    EXPECT_EQ(merge::resolveUserTime(TimeOfDay {9, 30, 0}, {k0900, k0900 + kHour}, std::nullopt), k0900 - 30 * kMinute);
    EXPECT_EQ(merge::formatLocalTime(july, std::nullopt), "2026-07-01 09:30:00");
    // An empty TZ is not the same as none, so a variable that was not set is removed again. Tests
    // that run later in this process would otherwise see the changed zone.
    if (before)
        setenv("TZ", kept.c_str(), 1);
    else
        unsetenv("TZ");
    // Makes the C library take up the restored value.
    tzset();
}

TEST(TypedInstants, AreShownInLocalTime)
{
    // The fraction of a second is dropped, not rounded.
    EXPECT_EQ(merge::formatLocalTime(k0900 + 123'456, 0), "2026-12-16 09:00:00");
    EXPECT_EQ(merge::formatLocalTime(kMidnight - kSecond, 0), "2026-12-15 23:59:59");
    // The offset is added before the date is worked out: 23:59:59 on the 15th plus one hour is
    // 00:59:59 on the 16th.
    EXPECT_EQ(merge::formatLocalTime(kMidnight - kSecond, 3600), "2026-12-16 00:59:59");
    // Times before 1970 round down to the earlier second. Plain integer division would turn -1
    // into 0 and show 1970-01-01 00:00:00.
    EXPECT_EQ(merge::formatLocalTime(-1, 0), "1969-12-31 23:59:59");
}
