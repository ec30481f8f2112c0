#pragma once
#include <functional>
#include "textlist/LineMarks.h"
#include "search/Matcher.h"

#include <optional>

namespace tools {

// The find marks of a painted line: every match of the matcher in its text as shown, and the
// current match, which is drawn more strongly. Matching only the visible lines at paint time
// keeps highlights free of any per-match memory.
class FindHighlights : public textlist::LineMarks {
public:
    struct Current {
        std::int64_t line;
        int start;
        int length;
    };
    void setMatcher(const search::Matcher* matcher) { matcher_ = matcher; }
    // The columns of a line that lead its own text and are not matched (none when unset).
    void setLead(std::function<int(std::int64_t line)> lead) { lead_ = std::move(lead); }
    void setCurrent(std::optional<Current> current) { current_ = current; }
    const std::optional<Current>& current() const { return current_; }

    void marksOn(std::int64_t line, const QString& text, std::vector<textlist::MarkedSpan>& out) const override;

private:
    const search::Matcher* matcher_ = nullptr;
    std::function<int(std::int64_t line)> lead_;
    std::optional<Current> current_;
};

} // namespace tools
