/*
 * Finds a time in a log line's bytes and turns it into microseconds since the Unix epoch, UTC.
 * findTimeOfForm looks for one given form, findEarliestTime picks whichever form starts first;
 * both lead to parsers that check lengths before they read, because a string_view has no
 * terminator to stop at. The calendar forms are built up as wall-clock seconds by small readers
 * that move a pointer on, and instant() then applies the line's own zone or the one in TimeRules.
 * Epoch numbers skip that step, being UTC already. TimeRules changes as ISO times are read, so two
 * threads must not share one at once.
 */
#include "TimeParse.h"

#include <algorithm>
#include <cstring>

namespace merge {

namespace {

constexpr std::size_t kIsoReach = 64;  // an ISO date starts within the line's first 64 bytes
constexpr std::size_t kWebReach = 128; // so does a web server's "[16/Dec/2026:..."

inline unsigned digitOf(char c)
{
    // Unsigned subtraction wraps: '/' is 47, and 47 - 48 becomes a huge number, so one comparison
    // with 9 refuses bytes on both sides of the digits.
    return static_cast<unsigned>(static_cast<unsigned char>(c)) - unsigned('0'); // > 9 for a non-digit
}

inline bool isDigit(char c)
{
    return digitOf(c) <= 9;
}

inline bool isAlnum(char c)
{
    return isDigit(c) || static_cast<unsigned>((static_cast<unsigned char>(c) | 0x20) - 'a') < 26;
}

// n digits at p as a number; false unless all n are digits.
inline bool digits(const char* p, int n, unsigned& value)
{
    unsigned v = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned d = digitOf(p[i]);
        if (d > 9)
            return false;
        v = v * 10 + d;
    }
    // Written only on success: zone() relies on this to keep its minutes at 0 when no minute
    // digits follow the hour.
    value = v;
    return true;
}

// The month of an English abbreviation ("Jan" ... "Dec"), 0 for none.
unsigned monthOf(const char* p)
{
    static constexpr char kNames[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    for (unsigned m = 0; m < 12; ++m)
        if (p[0] == kNames[m * 3] && p[1] == kNames[m * 3 + 1] && p[2] == kNames[m * 3 + 2])
            return m + 1;
    return 0;
}

// "HH:MM:SS" at p (8 bytes there) as seconds of the day.
bool timeOfDay(const char* p, std::int64_t& seconds)
{
    unsigned h, m, s;
    if (!digits(p, 2, h) || p[2] != ':' || !digits(p + 3, 2, m) || p[5] != ':' || !digits(p + 6, 2, s))
        return false;
    if (h > 23 || m > 59 || s > 60) // 60: a leap second, counted as the next minute's first
        return false;
    // 23:59:60 gives 86400, which rolls over into the next day when added to the day's start.
    seconds = h * 3600 + m * 60 + s;
    return true;
}

// A fraction of a second after "." or ",", if one is at p: any number of digits, kept to the
// microsecond (further digits are cut).
std::int64_t fraction(const char*& p, const char* end)
{
    if (end - p < 2 || (*p != '.' && *p != ',') || !isDigit(p[1]))
        return 0;
    ++p;
    std::int64_t micros = 0;
    int n = 0;
    for (; p < end && isDigit(*p); ++p, ++n)
        if (n < 6)
            micros = micros * 10 + digitOf(*p);
    // Pads to six digits: ".123" reads as 123 with n = 3, then three rounds make it 123000.
    for (; n < 6; ++n)
        micros *= 10;
    return micros;
}

enum class Zone { None, Given, Invalid };

// A zone at p: "Z", or an offset "+hh:mm", "+hhmm", "+hh" (or "-"). An offset out of range
// ("+25:00") is Invalid: the time is none rather than taken as local.
Zone zone(const char*& p, const char* end, std::int64_t& offsetSeconds)
{
    if (p == end)
        return Zone::None;
    if (*p == 'Z' || *p == 'z') {
        ++p;
        offsetSeconds = 0;
        return Zone::Given;
    }
    unsigned h, m = 0;
    if ((*p != '+' && *p != '-') || end - p < 3 || !digits(p + 1, 2, h))
        return Zone::None;
    const char* q = p + 3;
    if (end - q >= 3 && *q == ':' && digits(q + 1, 2, m))
        q += 3;
    else if (end - q >= 2 && digits(q, 2, m))
        q += 2;
    if (h > 23 || m > 59)
        return Zone::Invalid;
    // East of UTC is positive: "-05:30" gives -(18000 + 1800) = -19800, which instant() subtracts,
    // so UTC comes out later than the wall clock.
    offsetSeconds = (*p == '-' ? -1 : 1) * static_cast<std::int64_t>(h * 3600 + m * 60);
    p = q;
    return Zone::Given;
}

bool validDate(std::int64_t year, unsigned month, unsigned day)
{
    return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

std::int64_t instant(std::int64_t wallSeconds, bool zoned, std::int64_t offsetSeconds, std::int64_t micros,
                     TimeRules& rules)
{
    const std::int64_t utc = zoned ? wallSeconds - offsetSeconds : rules.localToUtc(wallSeconds);
    return utc * kMicrosPerSecond + micros;
}

// 2026-12-16T09:00:00[.123][Z|+01:00] at `at` (also with a space for T, "/" for "-").
std::optional<std::int64_t> isoAt(std::string_view line, std::size_t at, TimeRules& rules)
{
    // The 19 bytes must be there before the cache compares them. A digit in front means that this
    // is the tail of a longer number, as in "12026-12-16".
    if (line.size() < at + 19 || (at > 0 && isDigit(line[at - 1])))
        return {};
    const char* p = line.data() + at;
    const char* end = line.data() + line.size();
    std::int64_t wall;
    // Three levels: the same 19 bytes as last time give the whole second, the same first 10 give
    // the day, and otherwise both are parsed. A match needs no checks, since only bytes that
    // passed them are remembered.
    if (!rules.knownIsoSecond(p, wall)) {
        std::int64_t days;
        if (!rules.knownIsoDate(p, days)) {
            unsigned year, month, day;
            const char separator = p[4];
            if ((separator != '-' && separator != '/') || p[7] != separator || !digits(p, 4, year) ||
                !digits(p + 5, 2, month) || !digits(p + 8, 2, day) || !validDate(year, month, day))
                return {};
            days = daysFromCivil(year, month, day);
        }
        std::int64_t second;
        if ((p[10] != 'T' && p[10] != ' ' && p[10] != 't') || !timeOfDay(p + 11, second))
            return {};
        wall = days * 86400 + second;
        rules.rememberIso(p, days, wall);
    }
    p += 19;
    const std::int64_t micros = fraction(p, end);
    std::int64_t offset = 0;
    const Zone z = zone(p, end, offset);
    if (z == Zone::Invalid || (p < end && isDigit(*p)))
        return {};
    return instant(wall, z == Zone::Given, offset, micros, rules);
}

// Dec 16 09:00:00 (also "Dec  6", "Dec 6") at `at`.
std::optional<std::int64_t> syslogAt(std::string_view line, std::size_t at, TimeRules& rules)
{
    // 14 bytes is the shortest form, "Dec 6 09:00:00"; the forms with a two-byte day need 15,
    // hence the second length check before timeOfDay.
    if (line.size() < at + 14)
        return {};
    const char* p = line.data() + at;
    const char* end = line.data() + line.size();
    const unsigned month = monthOf(p);
    if (month == 0 || p[3] != ' ')
        return {};
    unsigned day;
    if (p[4] == ' ' && isDigit(p[5]) && p[6] == ' ')
        day = digitOf(p[5]), p += 7;
    else if (digits(p + 4, 2, day) && p[6] == ' ')
        p += 7;
    else if (isDigit(p[4]) && p[5] == ' ')
        day = digitOf(p[4]), p += 6;
    else
        return {};
    std::int64_t second;
    if (end - p < 8 || !timeOfDay(p, second))
        return {};
    p += 8;
    const std::int64_t micros = fraction(p, end);
    if (p < end && isDigit(*p))
        return {};
    // The year comes before the date check because 29 February is valid only in some years.
    const std::int64_t year = rules.syslogYear(month);
    if (!validDate(year, month, day))
        return {};
    return instant(daysFromCivil(year, month, day) * 86400 + second, false, 0, micros, rules);
}

// The length of a "<PRI>" at the line's start (PRI 0 to 191), 0 for none.
std::size_t priorityLength(std::string_view line)
{
    if (line.empty() || line[0] != '<')
        return 0;
    unsigned value = 0;
    std::size_t i = 1;
    for (; i < line.size() && i <= 4 && isDigit(line[i]); ++i)
        value = value * 10 + digitOf(line[i]);
    // The loop may take a fourth digit, leaving i at 5, so that longer numbers are refused. "<34>"
    // ends with i = 3 and gives 4, the offset of the byte after ">".
    return i > 1 && i <= 4 && i < line.size() && line[i] == '>' && value <= 191 ? i + 1 : 0;
}

// <34>1 2026-12-16T09:00:00.003Z ...: the version (1 to 99) then the time.
std::optional<std::int64_t> rfc5424At(std::string_view line, TimeRules& rules)
{
    std::size_t i = priorityLength(line);
    if (i == 0 || i >= line.size() || line[i] < '1' || line[i] > '9')
        return {};
    ++i;
    if (i < line.size() && isDigit(line[i]))
        ++i;
    if (i >= line.size() || line[i] != ' ')
        return {};
    return isoAt(line, i + 1, rules);
}

std::optional<std::int64_t> syslogAtStart(std::string_view line, TimeRules& rules)
{
    return syslogAt(line, priorityLength(line), rules);
}

// [16/Dec/2026:09:00:00 +0000] at `at`, the "[" there.
std::optional<std::int64_t> webAt(std::string_view line, std::size_t at, TimeRules& rules)
{
    if (line.size() < at + 22)
        return {};
    const char* p = line.data() + at;
    const char* end = line.data() + line.size();
    unsigned day, year;
    if (p[0] != '[' || !digits(p + 1, 2, day) || p[3] != '/' || p[7] != '/' || !digits(p + 8, 4, year) || p[12] != ':')
        return {};
    const unsigned month = monthOf(p + 4);
    std::int64_t second;
    if (!validDate(year, month, day) || !timeOfDay(p + 13, second))
        return {};
    p += 21;
    const std::int64_t micros = fraction(p, end);
    std::int64_t offset = 0;
    bool zoned = false;
    if (p < end && *p == ' ') {
        const char* q = p + 1;
        // q moves rather than p: with no zone after the space, p still points at the space and the
        // "]" check refuses the time.
        const Zone z = zone(q, end, offset);
        if (z == Zone::Invalid)
            return {};
        zoned = z == Zone::Given;
        if (zoned)
            p = q;
    }
    if (p == end || *p != ']')
        return {};
    return instant(daysFromCivil(year, month, day) * 86400 + second, zoned, offset, micros, rules);
}

// 1765875600 (seconds) or 1765875600123 (milliseconds) at the start, maybe in "[", maybe with a
// fraction; the number must end there: "1765875600.1.2", "1765875600abc" are none.
std::optional<std::int64_t> epochAtStart(std::string_view line)
{
    const char* p = line.data();
    const char* end = p + line.size();
    if (p < end && *p == '[')
        ++p;
    const char* first = p;
    std::int64_t value = 0;
    // Up to 14 digits are taken, one more than a valid count, so a longer number is refused
    // instead of being cut to 13; the bound also keeps value from overflowing.
    for (; p < end && isDigit(*p) && p - first < 14; ++p)
        value = value * 10 + digitOf(*p);
    const auto count = p - first;
    if ((count != 10 && count != 13) || *first == '0')
        return {};
    std::int64_t micros = fraction(p, end);
    if (p < end && (isAlnum(*p) || *p == '.' || *p == ':' || *p == '-' || *p == '/'))
        return {};
    // Here the fraction is of a millisecond: "1765875600123.5" gives micros = 500000, and a
    // thousandth of that is the 500 microseconds to add.
    if (count == 13)
        return value * 1000 + micros / 1000;
    return value * kMicrosPerSecond + micros;
}

std::optional<FoundTime> findIso(std::string_view line, std::size_t hint, TimeRules& rules)
{
    // The hint wins even if an earlier date stands in the line, which keeps a log's lines on the
    // same column.
    if (hint < kIsoReach)
        if (auto t = isoAt(line, hint, rules))
            return FoundTime {hint, *t};
    const std::size_t last = std::min(line.size(), kIsoReach);
    for (std::size_t i = 0; i < last && i + 4 < line.size(); ++i)
        if (isDigit(line[i]) && (line[i + 4] == '-' || line[i + 4] == '/') && i != hint)
            if (auto t = isoAt(line, i, rules))
                return FoundTime {i, *t};
    return {};
}

// The first web server time that starts before `limit`.
std::optional<FoundTime> findWeb(std::string_view line, std::size_t hint, std::size_t limit, TimeRules& rules)
{
    // memchr below reads up to limit bytes from the start, so the limit must not pass the line's
    // end.
    limit = std::min({limit, line.size(), kWebReach});
    if (hint < limit)
        if (auto t = webAt(line, hint, rules))
            return FoundTime {hint, *t};
    const char* base = line.data();
    for (const char* p = base; (p = static_cast<const char*>(std::memchr(p, '[', limit - (p - base)))); ++p)
        if (auto t = webAt(line, p - base, rules))
            return FoundTime {static_cast<std::size_t>(p - base), *t};
    return {};
}

std::optional<FoundTime> atStart(std::optional<std::int64_t> t)
{
    // Place 0 even when the time stands behind a "<PRI>" or "[", as the start counts those bytes.
    if (t)
        return FoundTime {0, *t};
    return {};
}

} // namespace

const char* timeFormName(TimeForm form)
{
    switch (form) {
    case TimeForm::None: return "none";
    case TimeForm::Iso: return "ISO 8601";
    case TimeForm::Syslog: return "syslog";
    case TimeForm::Rfc5424: return "RFC 5424";
    case TimeForm::WebServer: return "web server";
    case TimeForm::Epoch: return "epoch";
    }
    return "none";
}

TimeRules::TimeRules(std::int64_t fileModifiedUtc, std::optional<std::int32_t> utcOffsetSeconds)
    : zone_(utcOffsetSeconds)
{
    // The month is taken in local time: at +01:00 a change at 23:30 UTC on 31 December counts as
    // January.
    const std::int64_t wall = zone_.toWall(fileModifiedUtc);
    // Division truncates towards zero, so a negative remainder takes one day off: wall = -1 gives
    // 0 - 1 = -1, the day before the epoch.
    const std::int64_t days = wall / 86400 - (wall % 86400 < 0);
    const CivilDate date = civilFromDays(days);
    modifiedYear_ = date.year;
    modifiedMonth_ = date.month;
}

std::optional<FoundTime> findTimeOfForm(TimeForm form, std::string_view line, std::size_t hint, TimeRules& rules)
{
    switch (form) {
    case TimeForm::None: return {};
    case TimeForm::Iso: return findIso(line, hint, rules);
    case TimeForm::Syslog: return atStart(syslogAtStart(line, rules));
    case TimeForm::Rfc5424: return atStart(rfc5424At(line, rules));
    case TimeForm::WebServer: return findWeb(line, hint, kWebReach, rules);
    case TimeForm::Epoch: return atStart(epochAtStart(line));
    }
    return {};
}

std::optional<FoundForm> findEarliestTime(std::string_view line, TimeRules& rules, TimeForm tried)
{
    if (line.empty())
        return {};
    // The forms that stand at the very start first: nothing can start before them.
    const char c = line[0];
    if (c == '<') {
        if (auto t = rfc5424At(line, rules))
            return FoundForm {TimeForm::Rfc5424, {0, *t}};
        if (auto t = syslogAtStart(line, rules))
            return FoundForm {TimeForm::Syslog, {0, *t}};
    } else if (c >= 'A' && c <= 'S') {
        // 'A' to 'S' spans the first letters of the month names, April to September, and spares
        // other lines the attempt.
        if (auto t = syslogAt(line, 0, rules))
            return FoundForm {TimeForm::Syslog, {0, *t}};
    } else if (isDigit(c) || c == '[') {
        // A "[" may also open a web server's time; "[16/" fails here on its digit count and goes
        // on to the searches below.
        if (auto t = epochAtStart(line))
            return FoundForm {TimeForm::Epoch, {0, *t}};
    }
    // kIsoReach as the hint is out of range and so means none: the scan runs from the left and its
    // first hit is the earliest. Trying a remembered place first could return a later one.
    const auto iso = tried == TimeForm::Iso ? std::nullopt : findIso(line, kIsoReach, rules);
    if (tried == TimeForm::WebServer)
        return iso ? std::optional<FoundForm>(FoundForm {TimeForm::Iso, *iso}) : std::nullopt;
    // Ending the search at the ISO time's start means that a web server time found here is the
    // earlier of the two.
    if (auto web = findWeb(line, kWebReach, iso ? iso->start : kWebReach, rules))
        return FoundForm {TimeForm::WebServer, *web};
    if (iso)
        return FoundForm {TimeForm::Iso, *iso};
    return {};
}

} // namespace merge
