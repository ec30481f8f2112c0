/*
 * Keeps the recent search patterns in numbered preference values and reads them back. add is the
 * path for changes: it reads a fresh list, reorders it in memory, and writes all slots and saves
 * only if something changed. encode and decode turn a pattern into one value and back.
 */
#include "FindHistory.h"

#include <algorithm>

namespace tools {

namespace {

std::string keyOf(int index)
{
    return "find.history." + std::to_string(index + 1);
}

} // namespace

QString FindHistory::encode(const search::Pattern& pattern)
{
    QString flags;
    if (pattern.matchCase)
        flags += QLatin1Char('c');
    if (pattern.regex)
        flags += QLatin1Char('r');
    // Both options with "foo" give "cr;foo", none gives "-;foo".
    return (flags.isEmpty() ? QStringLiteral("-") : flags) + QLatin1Char(';') + pattern.text;
}

std::optional<search::Pattern> FindHistory::decode(const QString& text)
{
    // The first semicolon ends the flags, so the pattern may hold more: "c;a;b" is "a;b" with
    // match case. Empty flags, an empty pattern, unknown flags and repeated ones ("cc") are
    // refused.
    const qsizetype semicolon = text.indexOf(QLatin1Char(';'));
    if (semicolon <= 0 || semicolon + 1 == text.size())
        return std::nullopt;
    search::Pattern pattern;
    const QStringView flags = QStringView(text).left(semicolon);
    if (flags != u"-") {
        for (QChar f : flags) {
            bool& option = f == QLatin1Char('c') ? pattern.matchCase : pattern.regex;
            if ((f != QLatin1Char('c') && f != QLatin1Char('r')) || option)
                return std::nullopt;
            option = true;
        }
    }
    pattern.text = text.mid(semicolon + 1);
    return pattern;
}

std::vector<search::Pattern> FindHistory::entries(bool fresh) const
{
    if (fresh)
        prefs_.refresh();
    std::vector<search::Pattern> patterns;
    for (int i = 0; i < kMax; ++i) {
        const std::optional<search::Pattern> p = decode(QString::fromStdString(prefs_.value(keyOf(i))));
        // A file edited by hand may repeat one or leave gaps: each shows once, in order.
        if (p && std::none_of(patterns.begin(), patterns.end(), [&](const auto& q) { return q.text == p->text; }))
            patterns.push_back(*p);
    }
    return patterns;
}

void FindHistory::add(const search::Pattern& pattern, const std::optional<search::Pattern>& replacing)
{
    if (pattern.text.isEmpty())
        return;
    std::vector<search::Pattern> patterns = entries(true);
    std::erase_if(patterns, [&](const search::Pattern& p) {
        return p.text == pattern.text || (replacing && p == *replacing);
    });
    patterns.insert(patterns.begin(), pattern);
    if (patterns.size() > kMax)
        patterns.resize(kMax);
    // Searching again for the newest pattern with the same options writes nothing.
    if (patterns == entries())
        return;
    // Every slot is written or removed, so gaps and leftover entries disappear.
    for (int i = 0; i < kMax; ++i) {
        if (i < static_cast<int>(patterns.size()))
            prefs_.set(keyOf(i), encode(patterns[static_cast<std::size_t>(i)]).toStdString());
        else
            prefs_.remove(keyOf(i));
    }
    if (save_)
        save_();
}

} // namespace tools
