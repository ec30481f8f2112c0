#pragma once
#include "TimeForm.h"
#include "TimeParse.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace merge {

struct TimeContext {
    // The log's last modification, seconds since the Unix epoch: gives syslog lines their year.
    std::int64_t fileModifiedUtc = 0;
    // Local time's offset from UTC in seconds, for times written without a zone (and for the
    // month of the modification, which picks a syslog line's year); unset: the process's time
    // zone (TZ), with its daylight saving time.
    std::optional<std::int32_t> utcOffsetSeconds;
};

// Finds the time near the start of each line of one log, as microseconds since the Unix epoch,
// UTC (a fraction finer than that is cut). Lines are given as listed: bytes of either encoding
// (the forms are ASCII), maybe with their CR.
//
// The log's form is detected from its first lines that have a time, and each line is tried in
// that form first. A line of which that form finds nothing is tried in every form: the time
// that starts first in it gives its time and becomes the log's form; a line that has none has
// no time and leaves the form as it was. The recogniser keeps the place of the last time found
// and tries it first, so a log of one form costs one parse a line.
class TimeRecogniser {
public:
    explicit TimeRecogniser(const TimeContext& context);

    // Sets the form from the log's first lines (LF-separated, as many as given, up to the first
    // 50 that have a time): the form that gives the most of them their time, on a tie the one
    // found first. Lines already recognised are not affected.
    void detect(std::string_view firstLines);
    std::optional<std::int64_t> timeOf(std::string_view line);
    TimeForm form() const { return form_; }
    // What a line's time depends on besides the line: two recognisers of one log in the same
    // state give every line the same time.
    struct State {
        TimeForm form;
        std::size_t place;
        bool operator==(const State&) const = default;
    };
    State state() const { return {form_, place_}; }
    void setState(State state)
    {
        form_ = state.form;
        place_ = state.place;
    }

    static constexpr int kDetectLines = 50;

private:
    TimeRules rules_;
    TimeForm form_ = TimeForm::None;
    std::size_t place_ = 0;
};

} // namespace merge
