#pragma once
#include "settings/Preferences.h"
#include "tools/HighlightRules.h"

#include <QString>
#include <vector>

namespace core {

// The highlight rules in the preferences file: "highlight.count" rules, each one entry
// "highlight.<n>" (n from 1) in the rule's one-line form. No count: the default rules. A count
// or a rule that cannot be read: the default rules, and message says so in one sentence.
std::vector<textlist::HighlightRule> loadHighlightRules(const settings::Preferences& prefs, QString& message);
void storeHighlightRules(settings::Preferences& prefs, const std::vector<textlist::HighlightRule>& rules);

} // namespace core
