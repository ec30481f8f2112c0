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
    // An empty match cannot be shown or selected: look on from the next column.
    qsizetype offset = from;
    while (offset <= text.size()) {
        // The text is well-formed UTF-16 (it comes from our decoders): no need to check it.
        const QRegularExpressionMatch m =
            regex_.match(text, offset, QRegularExpression::NormalMatch, QRegularExpression::DontCheckSubjectStringMatchOption);
        if (!m.hasMatch())
            return {};
        if (m.capturedLength() > 0)
            return {static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength())};
        offset = m.capturedStart() + 1;
        if (offset < text.size() && text[offset - 1].isHighSurrogate() && text[offset].isLowSurrogate())
            ++offset;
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
