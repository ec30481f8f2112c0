#pragma once
#include "settings/Preferences.h"
#include "highlight/HighlightRules.h"

#include <QString>
#include <vector>

namespace highlight {

// The highlight rules in the preferences file: "highlight.count" rules, each one entry
// "highlight.<n>" (n from 1) in the rule's one-line form. No count: the default rules. A count
// or a rule that cannot be read: the default rules, and message says so in one sentence.
std::vector<HighlightRule> loadHighlightRules(const settings::Preferences& prefs, QString& message);
void storeHighlightRules(settings::Preferences& prefs, const std::vector<HighlightRule>& rules);

} // namespace highlight
