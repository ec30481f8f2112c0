#pragma once
#include "textlist/LineColours.h"
#include "search/Matcher.h"

#include <QColor>
#include <optional>
#include <vector>

namespace highlight {

// One highlight rule: a line its pattern matches takes its colours (an invalid colour keeps
// the list's own).
struct HighlightRule {
    search::Pattern pattern;
    QColor foreground;
    QColor background;
    bool operator==(const HighlightRule&) const = default;
};

// The rules a first start gets: errors on red, warnings on amber, debug and trace in grey,
// each matched as whole words in any case.
std::vector<HighlightRule> defaultHighlightRules();

// One rule as one line of text, for the preferences file: "<flags>;<text>;<background>;<pattern>"
// where flags are 'r' (regular expression) and 'c' (match case) or '-', a colour is #rrggbb or
// '-' for none, and the pattern is the rest of the line (it may hold ';'). decode gives none for
// text that is no rule.
QString encodeHighlightRule(const HighlightRule& rule);
std::optional<HighlightRule> decodeHighlightRule(const QString& text);

// Colours the lines the list paints: the first rule whose pattern matches a line colours all
// of it. Rules with an empty or invalid pattern match nothing.
class LineHighlighter : public textlist::LineColours {
public:
    void setRules(std::vector<HighlightRule> rules);
    const std::vector<HighlightRule>& rules() const { return rules_; }

    bool colourLine(const QString& text, QColor& foreground, QColor& background) const override;

private:
    std::vector<HighlightRule> rules_;
    std::vector<search::Matcher> matchers_;
};

} // namespace highlight
