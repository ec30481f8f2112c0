#pragma once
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
    void setCurrent(std::optional<Current> current) { current_ = current; }
    const std::optional<Current>& current() const { return current_; }

    void marksOn(std::int64_t line, const QString& text, std::vector<textlist::MarkedSpan>& out) const override;

private:
    const search::Matcher* matcher_ = nullptr;
    std::optional<Current> current_;
};

} // namespace tools
