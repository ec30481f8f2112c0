#pragma once
#include "CivilTime.h"
#include "TimeForm.h"

#include <cstddef>
#include <cstring>
#include <cstdint>
#include <optional>
#include <string_view>

namespace merge {

// What turns the fields of a line's time into one instant: the zone for times written without
// one, and the year for syslog times, which have none.
class TimeRules {
public:
    TimeRules(std::int64_t fileModifiedUtc, std::optional<std::int32_t> utcOffsetSeconds);

    // UTC seconds of a wall-clock time written without a zone.
    std::int64_t localToUtc(std::int64_t wallSeconds) { return zone_.toUtc(wallSeconds); }
    // The year of a syslog line of this month. Such a line cannot be later than the file's last
    // change, so a month more than one month after the month of that change is of the year
    // before (a December line in a log changed in January); one month later is allowed for a
    // clock a little ahead.
    std::int64_t syslogYear(unsigned month) const { return month > modifiedMonth_ + 1 ? modifiedYear_ - 1 : modifiedYear_; }

    // What the last ISO time read said, by its bytes: the wall-clock seconds of its first 19
    // ("2026-12-16T09:00:00") and the day of its first 10. A log's lines mostly share their
    // date, and many their second, which are then read once.
    bool knownIsoSecond(const char* p, std::int64_t& wallSeconds) const
    {
        if (!isoKnown_ || std::memcmp(p, isoSecond_, sizeof isoSecond_) != 0)
            return false;
        wallSeconds = isoWallSeconds_;
        return true;
    }
    bool knownIsoDate(const char* p, std::int64_t& days) const
    {
        if (!isoKnown_ || std::memcmp(p, isoSecond_, 10) != 0)
            return false;
        days = isoDays_;
        return true;
    }
    void rememberIso(const char* p, std::int64_t days, std::int64_t wallSeconds)
    {
        std::memcpy(isoSecond_, p, sizeof isoSecond_);
        isoDays_ = days;
        isoWallSeconds_ = wallSeconds;
        isoKnown_ = true;
    }

private:
    LocalZone zone_;
    std::int64_t modifiedYear_ = 1970;
    unsigned modifiedMonth_ = 1;
    char isoSecond_[19] = {};
    std::int64_t isoDays_ = 0;
    std::int64_t isoWallSeconds_ = 0;
    bool isoKnown_ = false;
};

// A time found in a line: where it starts (its first byte, "[" or "<" included) and the instant,
// in microseconds since the Unix epoch, UTC.
struct FoundTime {
    std::size_t start;
    std::int64_t micros;
};

// The time of one form near the start of the line, trying the place hint first.
std::optional<FoundTime> findTimeOfForm(TimeForm form, std::string_view line, std::size_t hint, TimeRules& rules);

struct FoundForm {
    TimeForm form;
    FoundTime time;
};

// The time of any form that starts first in the line; `tried` is a form already found to have no
// time in it (None: none).
std::optional<FoundForm> findEarliestTime(std::string_view line, TimeRules& rules, TimeForm tried = TimeForm::None);

} // namespace merge
