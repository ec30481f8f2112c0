/*
 * Picks the form a log writes its times in and reads each line's time with it. detect() takes a
 * vote over the first lines; timeOf() then tries the remembered form and place, and falls back to
 * the other forms. Both store what they found in form_ and place_, so a line's result can depend
 * on the lines read before it.
 */
#include "TimeRecogniser.h"

#include <cstring>

namespace merge {

namespace {

std::string_view withoutCrAndBom(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
        line.remove_prefix(3);
    return line;
}

} // namespace

TimeRecogniser::TimeRecogniser(const TimeContext& context) : rules_(context.fileModifiedUtc, context.utcOffsetSeconds)
{
}

void TimeRecogniser::detect(std::string_view firstLines)
{
    // Relies on Epoch being the last enumerator.
    constexpr int kForms = static_cast<int>(TimeForm::Epoch) + 1;
    int votes[kForms] = {};
    std::size_t places[kForms] = {};
    int order[kForms] = {}; // 1 + the rank in which each form was first found
    int found = 0;
    int timed = 0;
    while (!firstLines.empty() && timed < kDetectLines) {
        const std::size_t lf = firstLines.find('\n');
        const std::string_view line = withoutCrAndBom(firstLines.substr(0, lf));
        firstLines.remove_prefix(lf == std::string_view::npos ? firstLines.size() : lf + 1);
        if (auto hit = findEarliestTime(line, rules_)) {
            const auto f = static_cast<int>(hit->form);
            if (votes[f]++ == 0) {
                order[f] = ++found;
                places[f] = hit->time.start;
            }
            ++timed;
        }
    }
    int best = 0;
    // With 25 lines each, the form with the lower rank in order wins.
    for (int f = 1; f < kForms; ++f)
        if (votes[f] > votes[best] || (votes[f] == votes[best] && votes[f] > 0 && order[f] < order[best]))
            best = f;
    if (best != 0) {
        form_ = static_cast<TimeForm>(best);
        place_ = places[best];
    }
}

std::optional<std::int64_t> TimeRecogniser::timeOf(std::string_view line)
{
    line = withoutCrAndBom(line);
    if (auto t = findTimeOfForm(form_, line, place_, rules_)) {
        place_ = t->start;
        return t->micros;
    }
    // The form that just failed is passed on so that an ISO or web server search is not repeated.
    if (auto hit = findEarliestTime(line, rules_, form_)) {
        form_ = hit->form;
        place_ = hit->time.start;
        return hit->time.micros;
    }
    return {};
}

} // namespace merge
