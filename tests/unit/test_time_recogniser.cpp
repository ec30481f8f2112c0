// The time of a log line: a table of real lines of each form (zones, fractions, the syslog
// year) and of lines that only look like times; the process's time zone across daylight
// saving time; the log's form detected from its first lines and followed where it changes.
#include "merge/TimeRecogniser.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>

using merge::TimeContext;
using merge::TimeForm;
using merge::TimeRecogniser;

namespace {

constexpr std::int64_t kSecond = 1'000'000;
constexpr std::int64_t kHour = 3600 * kSecond;
constexpr std::int64_t kDay = 24 * kHour;
// 2026-12-16T09:00:00Z, the time most lines below carry (date -u -d ... +%s).
constexpr std::int64_t k0900 = 1797411600 * kSecond;
// The log was last changed at 2026-12-16T12:00:00Z; local time is UTC+1.
const TimeContext kDecember {1797422400, 3600};

struct LineCase {
    const char* name;
    std::string line;
    std::optional<std::int64_t> micros;
    TimeForm form; // the form the line sets (None: none)
};

void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

class LineTimes : public ::testing::TestWithParam<LineCase> {};

} // namespace

TEST_P(LineTimes, AreRecognised)
{
    const LineCase& c = GetParam();
    TimeRecogniser recogniser(kDecember);
    EXPECT_EQ(recogniser.timeOf(c.line), c.micros) << c.line;
    EXPECT_EQ(recogniser.form(), c.form);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineTimes,
    ::testing::Values(
        LineCase {"IsoUtcMillis", "2026-12-16T09:00:00.123Z", k0900 + 123'000, TimeForm::Iso},
        LineCase {"IsoSpaceCommaNoZoneIsLocal", "2026-12-16 09:00:00,123 INFO main started", k0900 - kHour + 123'000, TimeForm::Iso},
        LineCase {"IsoBracketedMicrosOffset", "[2026-12-16 09:00:00.123456+01:00] worker-3 ready", k0900 - kHour + 123'456, TimeForm::Iso},
        LineCase {"IsoOffsetWithoutColon", "2026-12-16T14:30:00+0530 india", k0900, TimeForm::Iso},
        LineCase {"IsoOffsetHoursOnly", "2026-12-16T04:00:00-05 new york", k0900, TimeForm::Iso},
        LineCase {"IsoLowerCaseTz", "2026-12-16t09:00:00z", k0900, TimeForm::Iso},
        LineCase {"IsoOneFractionDigit", "2026-12-16T09:00:00.1Z x", k0900 + 100'000, TimeForm::Iso},
        LineCase {"IsoNineFractionDigitsCutToMicros", "2026-12-16T09:00:00.123456789Z x", k0900 + 123'456, TimeForm::Iso},
        LineCase {"IsoSlashes", "2026/12/16 10:00:00 handler ready", k0900, TimeForm::Iso},
        LineCase {"IsoAfterAKey", "time=\"2026-12-16T09:00:00Z\" level=info msg=up", k0900, TimeForm::Iso},
        LineCase {"IsoWithCr", "2026-12-16T09:00:00Z\r", k0900, TimeForm::Iso},
        LineCase {"IsoAfterByteOrderMark", "\xEF\xBB\xBF" "2026-12-16T09:00:00Z first", k0900, TimeForm::Iso},
        LineCase {"IsoThen8BitText", "2026-12-16 10:00:00 \xE9t\xE9 \xC0 Paris", k0900, TimeForm::Iso},
        LineCase {"IsoLeapDay", "2024-02-29 13:00:00 leap", 1709208000 * kSecond, TimeForm::Iso},
        LineCase {"Rfc5424", "<34>1 2026-12-16T09:00:00.003Z host app - - - msg", k0900 + 3'000, TimeForm::Rfc5424},
        LineCase {"Rfc5424Offset", "<165>1 2026-12-16T10:00:00.000001+01:00 host app 1 ID47 - x", k0900 + 1, TimeForm::Rfc5424},
        LineCase {"SyslogIsLocal", "Dec 16 10:00:00 host app[1]: started", k0900, TimeForm::Syslog},
        LineCase {"SyslogPaddedDay", "Dec  6 10:00:00 host cron[2]: run", k0900 - 10 * kDay, TimeForm::Syslog},
        LineCase {"SyslogWithPriority", "<13>Dec 16 10:00:00 host app: x", k0900, TimeForm::Syslog},
        LineCase {"SyslogFraction", "Dec 16 10:00:00.250 host app: x", k0900 + 250'000, TimeForm::Syslog},
        LineCase {"CommonLogFormat", "127.0.0.1 - - [16/Dec/2026:09:00:00 +0000] \"GET / HTTP/1.1\" 200 512", k0900, TimeForm::WebServer},
        LineCase {"CombinedLogFormat", "10.20.30.40 - frank [16/Dec/2026:10:00:00 +0100] \"GET /a?d=2026-12-01T00:00:00Z HTTP/1.1\" 200 5 \"-\" \"curl/8\"", k0900, TimeForm::WebServer},
        LineCase {"WebServerNoZoneIsLocal", "::1 - - [16/Dec/2026:10:00:00] \"GET / HTTP/1.1\" 200 5", k0900, TimeForm::WebServer},
        LineCase {"EpochSeconds", "1797411600 job done", k0900, TimeForm::Epoch},
        LineCase {"EpochSecondsFraction", "1797411600.123 job done", k0900 + 123'000, TimeForm::Epoch},
        LineCase {"EpochMillis", "1797411600123 job done", k0900 + 123'000, TimeForm::Epoch},
        LineCase {"EpochMillisFraction", "1797411600123.5,x", k0900 + 123'500, TimeForm::Epoch},
        LineCase {"EpochBracketed", "[1797411600] x", k0900, TimeForm::Epoch},

        LineCase {"NoSuchMonthOrHour", "2026-13-45 99:99:99 not a time", {}, TimeForm::None},
        LineCase {"NoSuchDay", "2026-02-29 10:00:00 not a leap year", {}, TimeForm::None},
        LineCase {"Hour24", "2026-12-16 24:00:00 x", {}, TimeForm::None},
        LineCase {"MixedSeparators", "2026-12/16 09:00:00 x", {}, TimeForm::None},
        LineCase {"DateWithoutTime", "2026-12-16 release notes", {}, TimeForm::None},
        LineCase {"PartOfALongerNumber", "12026-12-16 09:00:00 x", {}, TimeForm::None},
        LineCase {"FollowedByADigit", "2026-12-16 09:00:001 x", {}, TimeForm::None},
        LineCase {"BadOffset", "2026-12-16 09:00:00+25:00 x", {}, TimeForm::None},
        LineCase {"IsoTooFarIn", std::string(70, ' ') + "2026-12-16 09:00:00 x", {}, TimeForm::None},
        LineCase {"SyslogDay32", "Dec 32 09:00:00 host x", {}, TimeForm::None},
        LineCase {"SyslogFeb29NotLeap", "Feb 29 09:00:00 host x", {}, TimeForm::None},
        LineCase {"SyslogOneDigitHour", "Dec 16 9:00:00 host x", {}, TimeForm::None},
        LineCase {"SyslogLowerCaseMonth", "dec 16 09:00:00 host x", {}, TimeForm::None},
        LineCase {"VersionNumber", "1.2.3 released", {}, TimeForm::None},
        LineCase {"IpAddress", "192.168.1.10 connected", {}, TimeForm::None},
        LineCase {"TenDigitsInTheMiddle", "job 1797411600 finished", {}, TimeForm::None},
        LineCase {"ElevenDigits", "17974116001 items", {}, TimeForm::None},
        LineCase {"FourteenDigits", "20261216090000 x", {}, TimeForm::None},
        LineCase {"LeadingZero", "0797411600 x", {}, TimeForm::None},
        LineCase {"EpochVersion", "1797411600.1.2 x", {}, TimeForm::None},
        LineCase {"EpochThenLetters", "1797411600abc", {}, TimeForm::None},
        LineCase {"WebServerUnclosed", "1.2.3.4 - - [16/Dec/2026:09:00:00 +0000 \"GET /\"", {}, TimeForm::None},
        LineCase {"WebServerBadMonth", "1.2.3.4 - - [16/Dez/2026:09:00:00 +0000] x", {}, TimeForm::None},
        LineCase {"Rfc5424NilTime", "<34>1 - host app - - - no time", {}, TimeForm::None},
        LineCase {"StackTrace", "\tat com.example.Main.run(Main.java:12)", {}, TimeForm::None},
        LineCase {"Empty", "", {}, TimeForm::None}),
    [](const ::testing::TestParamInfo<LineCase>& row) { return std::string(row.param.name); });

// A syslog line has no year: it is the year of the file's last change, or the year before for a
// month more than one month after that change's month.
TEST(SyslogYear, StepsBackAcrossTheNewYear)
{
    struct Case {
        std::int64_t modified;
        const char* line;
        std::int64_t utcSeconds;
    };
    const std::int64_t jan2027 = 1798848000;  // 2027-01-02T00:00:00Z
    const std::int64_t dec2026 = 1797422400;  // 2026-12-16T12:00:00Z
    const std::vector<Case> cases = {
        {jan2027, "Dec 31 23:59:59 host a: old year", 1798761599},  // 2026-12-31T23:59:59Z
        {jan2027, "Jan  1 00:00:01 host a: new year", 1798761601},  // 2027-01-01T00:00:01Z
        {jan2027, "Feb  1 00:00:00 host a: a month ahead", 1801440000}, // 2027-02-01
        {jan2027, "Mar  1 00:00:00 host a: two months ahead", 1772323200}, // 2026-03-01
        {dec2026, "Jan  5 00:00:00 host a: same year", 1767571200}, // 2026-01-05
        {dec2026, "Dec 16 09:00:00 host a: same month", 1797411600},
    };
    for (const Case& c : cases) {
        TimeRecogniser recogniser(TimeContext {c.modified, 0});
        EXPECT_EQ(recogniser.timeOf(c.line), c.utcSeconds * kSecond) << c.line;
    }
    // The modification's month is taken in local time: 2026-12-31T23:30Z is January in UTC+1.
    TimeRecogniser east(TimeContext {1798759800, 3600});
    EXPECT_EQ(east.timeOf("Feb  1 01:00:00 host a: x"), 1801440000 * kSecond); // 2027-02-01T00:00Z
    TimeRecogniser utc(TimeContext {1798759800, 0});
    EXPECT_EQ(utc.timeOf("Feb  1 00:00:00 host a: x"), 1769904000 * kSecond); // 2026-02-01T00:00Z
}

namespace {

// Sets TZ for one test and puts the old one back.
class ProcessZone : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* tz = std::getenv("TZ"))
            old_ = tz;
        ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        ::tzset();
    }
    void TearDown() override
    {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> old_;
};

} // namespace

// Without a fixed offset, times without a zone are the process's local time, daylight saving
// time included, also where it changes between two lines of one log.
TEST_F(ProcessZone, TimesWithoutAZoneFollowDaylightSavingTime)
{
    TimeRecogniser recogniser(TimeContext {1797422400, std::nullopt});
    const std::vector<std::pair<const char*, std::int64_t>> cases = {
        {"2026-01-15 12:00:00 winter", 1768474800},          // 11:00Z
        {"2026-07-01 12:00:00 summer", 1782900000},          // 10:00Z
        {"2026-10-25 01:59:00 before the change", 1792886340}, // 2026-10-24T23:59Z
        {"2026-10-25 03:30:00 after the change", 1792895400}, // 02:30Z
        {"2026-07-01T12:00:00Z zoned stays UTC", 1782907200},
        {"Jul  1 12:00:00 host a: syslog too", 1782900000},
    };
    for (const auto& [line, utc] : cases)
        EXPECT_EQ(recogniser.timeOf(line), utc * kSecond) << line;
}

// One log that changes form: each line in the form found last first, lines without a time
// leave the form, and a line of another form switches to it.
TEST(TimeForms, FollowTheLogWhereItChangesForm)
{
    struct Step {
        const char* line;
        std::optional<std::int64_t> micros;
        TimeForm form;
    };
    const std::vector<Step> steps = {
        {"2026-12-16 10:00:00.100 INFO start", k0900 + 100'000, TimeForm::Iso},
        {"java.lang.IllegalStateException: 2026-12-16 is not a time", {}, TimeForm::Iso},
        {"\tat Main.run(Main.java:12)", {}, TimeForm::Iso},
        {"[main] 2026-12-16 10:00:01.000 WARN moved on in the line", k0900 + kSecond, TimeForm::Iso},
        {"2026-12-16 10:00:02.000 INFO back", k0900 + 2 * kSecond, TimeForm::Iso},
        {"Dec 16 10:00:03 host app[7]: now syslog", k0900 + 3 * kSecond, TimeForm::Syslog},
        {"Dec 16 10:00:04 host app[7]: at 2026-12-16T00:00:00Z it began", k0900 + 4 * kSecond, TimeForm::Syslog},
        {"  continued", {}, TimeForm::Syslog},
        {"127.0.0.1 - - [16/Dec/2026:09:00:05 +0000] \"GET / HTTP/1.1\" 200 1", k0900 + 5 * kSecond, TimeForm::WebServer},
        {"127.0.0.100 - - [16/Dec/2026:09:00:06 +0000] \"GET / HTTP/1.1\" 200 1", k0900 + 6 * kSecond, TimeForm::WebServer},
        {"1797411607.5 epoch at last", k0900 + 7'500'000, TimeForm::Epoch},
    };
    TimeRecogniser recogniser(kDecember);
    for (const Step& s : steps) {
        EXPECT_EQ(recogniser.timeOf(s.line), s.micros) << s.line;
        EXPECT_EQ(recogniser.form(), s.form) << s.line;
    }
}

// A log's lines mostly share their date, and many their second, which the recogniser reads once:
// a line that shares them gets its own fraction and zone, and one that only looks alike (an hour
// or a date out of range, other separators) is read whole.
TEST(TimeForms, LinesThatShareADateOrASecondGetTheirOwnTimes)
{
    const std::vector<std::pair<const char*, std::optional<std::int64_t>>> steps = {
        {"2026-12-16T09:00:00.500Z a", k0900 + 500'000},
        {"2026-12-16T09:00:00.250Z b", k0900 + 250'000},
        {"2026-12-16T09:00:00+01:00 c", k0900 - kHour},
        {"2026-12-16T09:00:00 local", k0900 - kHour},
        {"2026-12-16T09:00:07Z d", k0900 + 7 * kSecond},
        {"2026-12-16T25:00:00Z an hour out of range", {}},
        {"2026-12-16 09:00:07Z e", k0900 + 7 * kSecond},
        {"2026-12-17T09:00:07Z f", k0900 + kDay + 7 * kSecond},
        {"2026-02-30T09:00:07Z a date out of range", {}},
        {"2026-12-16T09:00:07Z g", k0900 + 7 * kSecond},
        {"2026-12-16T09:00:07+25:00 a zone out of range", {}},
        {"2026-12-16T09:00:070 one digit too many", {}},
        {"2026-12-16T09:00:07.1Z h", k0900 + 7 * kSecond + 100'000},
    };
    TimeRecogniser recogniser(kDecember);
    for (const auto& [line, micros] : steps) {
        EXPECT_EQ(recogniser.timeOf(line), micros) << line;
        EXPECT_EQ(TimeRecogniser(kDecember).timeOf(line), micros) << line << " (read alone)";
    }
}

// Lines that carry two times (a syslog line whose message starts with the program's own time)
// keep to the log's form: the one the first lines mostly have.
TEST(TimeForms, DetectedFromTheFirstLinesDecideLinesWithTwoTimes)
{
    const std::string firstLines = "2026-12-16T08:00:00Z boot\n"
                                   "\n"
                                   "Dec 16 10:00:00 host app: 2026-12-16T09:30:00Z one\r\n"
                                   "no time here\n"
                                   "Dec 16 10:00:01 host app: 2026-12-16T09:30:01Z two\n"
                                   "Dec 16 10:00:02 host app: 2026-12-16T09:30:02Z three";
    const std::string twoTimes = "Dec 16 10:00:03 host app: 2026-12-16T09:30:03Z four";

    TimeRecogniser detected(kDecember);
    detected.detect(firstLines);
    EXPECT_EQ(detected.form(), TimeForm::Syslog);
    EXPECT_EQ(detected.timeOf(twoTimes), k0900 + 3 * kSecond);

    // Line by line, the first line's form holds while it finds a time.
    TimeRecogniser undetected(kDecember);
    EXPECT_EQ(undetected.timeOf("2026-12-16T08:00:00Z boot"), k0900 - kHour);
    EXPECT_EQ(undetected.timeOf(twoTimes), k0900 + 30 * 60 * kSecond + 3 * kSecond);
    EXPECT_EQ(undetected.form(), TimeForm::Iso);

    // Only the first 50 lines with a time vote.
    std::string votes;
    for (int i = 0; i < TimeRecogniser::kDetectLines; ++i)
        votes += "1797411600 epoch\n";
    for (int i = 0; i < 2 * TimeRecogniser::kDetectLines; ++i)
        votes += "2026-12-16T09:00:00Z iso\n";
    TimeRecogniser first50(kDecember);
    first50.detect(votes);
    EXPECT_EQ(first50.form(), TimeForm::Epoch);

    TimeRecogniser none(kDecember);
    none.detect("no\ntime\n\nat all\n");
    EXPECT_EQ(none.form(), TimeForm::None);
}
