/*
 * Loads and stores the highlight rules as numbered preference entries. Loading is all or nothing:
 * one bad entry discards the rules read so far and gives the defaults with a message.
 */
#include "HighlightPrefs.h"

namespace highlight {

namespace {

constexpr int kMaxRules = 1000;

std::string ruleKey(int n)
{
    return "highlight." + std::to_string(n);
}

} // namespace

std::vector<HighlightRule> loadHighlightRules(const settings::Preferences& prefs, QString& message)
{
    message.clear();
    const std::string count = prefs.value("highlight.count");
    // Only a missing count means defaults here; a stored "0" gives an empty list.
    if (count.empty())
        return defaultHighlightRules();
    std::vector<HighlightRule> rules;
    // At most four digits keeps std::stoi from throwing or overflowing; "9999" passes here and is
    // then refused by kMaxRules.
    bool ok = count.size() <= 4 && count.find_first_not_of("0123456789") == std::string::npos;
    const int n = ok ? std::stoi(count) : 0;
    ok = ok && n <= kMaxRules;
    for (int i = 1; ok && i <= n; ++i) {
        const std::optional<HighlightRule> rule =
            decodeHighlightRule(QString::fromStdString(prefs.value(ruleKey(i))));
        if (rule)
            rules.push_back(*rule);
        else
            ok = false;
    }
    if (!ok) {
        message = QString("The highlight rules in %1 could not be read; the default rules are used.")
                      .arg(QString::fromStdString(prefs.path()));
        return defaultHighlightRules();
    }
    return rules;
}

void storeHighlightRules(settings::Preferences& prefs, const std::vector<HighlightRule>& rules)
{
    // Clearing the old entries first keeps a shorter list from leaving higher-numbered rules
    // behind.
    prefs.removeStartingWith("highlight.");
    prefs.set("highlight.count", std::to_string(rules.size()));
    for (std::size_t i = 0; i < rules.size(); ++i)
        prefs.set(ruleKey(static_cast<int>(i + 1)), encodeHighlightRule(rules[i]).toStdString());
}

} // namespace highlight
