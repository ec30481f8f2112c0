#pragma once
#include "search/Pattern.h"
#include "settings/Preferences.h"

#include <functional>
#include <optional>
#include <vector>

namespace tools {

// The patterns searched for last, with their options, most recent first, at most kMax, kept in
// the preferences as "find.history.1" .. "find.history.20", each "<flags>;<pattern>" (flags 'c'
// match case, 'r' regular expression, or '-'). A pattern is kept once: used again with other
// options, it moves up with those. Shared by every find field of the window, and through the
// file with other windows.
class FindHistory {
public:
    static constexpr int kMax = 20;

    // save writes the preferences after a change.
    FindHistory(settings::Preferences& prefs, std::function<void()> save) : prefs_(prefs), save_(std::move(save)) {}

    // As the file holds it now when fresh (another window may have added to it).
    std::vector<search::Pattern> entries(bool fresh = false) const;
    // Puts pattern first; replacing, when given and still kept, goes (an unfinished pattern
    // that pattern grew from).
    void add(const search::Pattern& pattern, const std::optional<search::Pattern>& replacing = std::nullopt);

    static QString encode(const search::Pattern& pattern);
    static std::optional<search::Pattern> decode(const QString& text);

private:
    settings::Preferences& prefs_;
    std::function<void()> save_;
};

} // namespace tools
