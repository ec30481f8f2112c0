#include "Matcher.h"

namespace search {

Matcher::Matcher(Pattern pattern) : pattern_(std::move(pattern))
{
    if (!pattern_.regex || pattern_.text.isEmpty())
        return;
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (!pattern_.matchCase)
        options |= QRegularExpression::CaseInsensitiveOption;
    regex_ = QRegularExpression(pattern_.text, options);
    if (!regex_.isValid())
        error_ = QStringLiteral("%1 (at %2)").arg(regex_.errorString()).arg(regex_.patternErrorOffset() + 1);
    else
        regex_.optimize();
}

MatchSpan Matcher::find(QStringView text, int from) const
{
    if (!usable() || from > text.size())
        return {};
    if (!pattern_.regex) {
        const qsizetype at = text.indexOf(QStringView(pattern_.text), from,
                                          pattern_.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
        return at < 0 ? MatchSpan{} : MatchSpan{static_cast<int>(at), static_cast<int>(pattern_.text.size())};
    }
    // The text is well-formed UTF-16 (it comes from our decoders): no need to check it.
    const QRegularExpressionMatch m =
        regex_.match(text, from, QRegularExpression::NormalMatch, QRegularExpression::DontCheckSubjectStringMatchOption);
    if (!m.hasMatch())
        return {};
    if (m.capturedLength() > 0)
        return {static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength())};
    // An empty match cannot be shown or selected: go on as a global search does, which tries the
    // same column again for a non-empty match (x*|b meets "b" empty first) before the next one.
    QRegularExpressionMatchIterator it = regex_.globalMatch(text, m.capturedStart(), QRegularExpression::NormalMatch,
                                                            QRegularExpression::DontCheckSubjectStringMatchOption);
    while (it.hasNext()) {
        const QRegularExpressionMatch next = it.next();
        if (next.capturedLength() > 0)
            return {static_cast<int>(next.capturedStart()), static_cast<int>(next.capturedLength())};
    }
    return {};
}

MatchSpan Matcher::findLastBefore(QStringView text, int before) const
{
    MatchSpan last;
    int from = 0;
    for (;;) {
        const MatchSpan m = find(text, from);
        if (!m.found() || m.start >= before)
            return last;
        last = m;
        from = m.start + 1;
    }
}

} // namespace search
