/*
 * Holds the default highlight rules, their one-line text form and the matching that colours a
 * line. Encoding and decoding mirror each other, so a change to the form must be made in both.
 * LineHighlighter builds its matchers once per rule set and then tries them in rule order on each
 * line.
 */
#include "HighlightRules.h"

namespace highlight {

std::vector<HighlightRule> defaultHighlightRules()
{
    // The group makes both word boundaries apply to every alternative. They also keep WARN from
    // matching inside WARNING, which is why both are listed.
    const auto words = [](const char* alternatives) {
        return search::Pattern{QStringLiteral("\\b(?:%1)\\b").arg(QLatin1String(alternatives)), false, true};
    };
    return {
        {words("ERROR|FATAL|CRITICAL"), QColor(), QColor(0xFF, 0xB0, 0xB0)},
        {words("WARN|WARNING"), QColor(), QColor(0xFF, 0xD8, 0x80)},
        {words("DEBUG|TRACE"), QColor(0x80, 0x80, 0x80), QColor()},
    };
}

namespace {

QString colourText(const QColor& colour)
{
    return colour.isValid() ? colour.name(QColor::HexRgb) : QStringLiteral("-");
}

bool parseColour(QStringView text, QColor& out)
{
    if (text == u"-") {
        out = QColor();
        return true;
    }
    if (text.size() != 7 || text[0] != QLatin1Char('#'))
        return false;
    bool ok = false;
    const uint rgb = text.mid(1).toUInt(&ok, 16);
    if (!ok)
        return false;
    // fromRgb ignores the alpha bits, so six digits give an opaque colour.
    out = QColor::fromRgb(rgb);
    return true;
}

} // namespace

QString encodeHighlightRule(const HighlightRule& rule)
{
    QString flags;
    if (rule.pattern.regex)
        flags += QLatin1Char('r');
    if (rule.pattern.matchCase)
        flags += QLatin1Char('c');
    if (flags.isEmpty())
        flags = QStringLiteral("-");
    return flags + QLatin1Char(';') + colourText(rule.foreground) + QLatin1Char(';') + colourText(rule.background) +
           QLatin1Char(';') + rule.pattern.text;
}

// Splits at the first three semicolons only, so the pattern, which comes last, may hold more.
// "rc;-;#ffb0b0;a;b" has them at 2, 4 and 12, which leaves "a;b" as the pattern.
std::optional<HighlightRule> decodeHighlightRule(const QString& text)
{
    const qsizetype a = text.indexOf(QLatin1Char(';'));
    const qsizetype b = a < 0 ? -1 : text.indexOf(QLatin1Char(';'), a + 1);
    const qsizetype c = b < 0 ? -1 : text.indexOf(QLatin1Char(';'), b + 1);
    if (c < 0)
        return std::nullopt;
    HighlightRule rule;
    const QStringView flags = QStringView(text).left(a);
    // Each flag may appear once, in either order; an empty field is refused because no flags is
    // written as "-".
    if (flags != u"-") {
        for (QChar f : flags) {
            if (f == QLatin1Char('r') && !rule.pattern.regex)
                rule.pattern.regex = true;
            else if (f == QLatin1Char('c') && !rule.pattern.matchCase)
                rule.pattern.matchCase = true;
            else
                return std::nullopt;
        }
        if (flags.isEmpty())
            return std::nullopt;
    }
    if (!parseColour(QStringView(text).mid(a + 1, b - a - 1), rule.foreground) ||
        !parseColour(QStringView(text).mid(b + 1, c - b - 1), rule.background))
        return std::nullopt;
    rule.pattern.text = text.mid(c + 1);
    return rule;
}

// matchers_[i] belongs to rules_[i], so a rule whose pattern is unusable still keeps its matcher.
void LineHighlighter::setRules(std::vector<HighlightRule> rules)
{
    rules_ = std::move(rules);
    matchers_.clear();
    for (const HighlightRule& rule : rules_)
        matchers_.emplace_back(rule.pattern);
}

// The first matching rule wins and sets both colours, even to an invalid QColor where it has none.
// Without a match the caller's colours stay untouched.
bool LineHighlighter::colourLine(const QString& text, QColor& foreground, QColor& background) const
{
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        if (matchers_[i].usable() && matchers_[i].matches(text)) {
            foreground = rules_[i].foreground;
            background = rules_[i].background;
            return true;
        }
    }
    return false;
}

} // namespace highlight
