// A class, [...], as requiredLiteral() reads a pattern: only where it ends matters.
#include "RequiredLiteralReader.h"

namespace search::literal_reading {

// Called with i_ at the '['. A local index walks the class, and i_ moves past the closing ']' only
// on success.
bool Reader::skipClass(const Options& options)
{
    qsizetype i = i_ + 1;
    // A ']' first is a member; a '^', \E, \Q\E (and with xx spaces) before it do not count.
    bool negated = false;
    bool spaces = false;
    // In [^]a] the ^ is passed here and the ] after it is a member, so the class ends at the
    // second ]. A second ^ is an ordinary member and stops the loop.
    for (;;) {
        if (i + 1 < n_ && p_[i] == '\\' && p_[i + 1] == 'E')
            i += 2;
        else if (p_.mid(i, 4) == QLatin1String("\\Q\\E"))
            i += 4;
        else if (!negated && i < n_ && p_[i] == '^') {
            negated = true;
            ++i;
        } else if (options.extendedMore && i < n_ && (p_[i] == ' ' || p_[i] == '\t')) {
            spaces = true;
            ++i;
        } else
            break;
    }
    if (i < n_ && p_[i] == ']') {
        if (spaces)
            return false; // a member or the end, as xx is set or not
        ++i;
    }
    while (i < n_) {
        const QChar c = p_[i];
        if (c == ']') {
            i_ = i + 1;
            return true;
        }
        if (c == '\\') {
            if (i + 1 >= n_)
                return false;
            const char16_t e = p_[i + 1].unicode();
            i += 2;
            // A ']' between \Q and \E is a member, so the search for the end resumes after the \E.
            if (e == 'Q') {
                const qsizetype end = p_.indexOf(QLatin1String("\\E"), i);
                if (end < 0)
                    return false;
                i = end + 2;
            } else if ((e == 'x' || e == 'o' || e == 'p' || e == 'P' || e == 'N') && i < n_ && p_[i] == '{') {
                const qsizetype end = p_.indexOf(QLatin1Char('}'), i);
                if (end < 0)
                    return false;
                i = end + 1;
            } else if ((e == 'p' || e == 'P' || e == 'c') && i < n_) {
                // The character after \c belongs to the escape: in [\c]a] the first ] does not
                // close the class.
                i += p_[i].isHighSurrogate() ? 2 : 1; // \pL, \c]
            } else if (QChar::isHighSurrogate(e)) {
                // The escaped character is a surrogate pair: its second half is passed too.
                ++i;
            }
            continue;
        }
        // In [[:alpha:]] the first ] closes only the inner name; taken for the end, it would leave
        // the last ] to be read as a literal that matches need not contain.
        if (c == '[' && i + 1 < n_ && (p_[i + 1] == ':' || p_[i + 1] == '.' || p_[i + 1] == '=')) {
            const qsizetype end = posixClassEnd(i);
            if (end > 0) {
                i = end;
                continue;
            }
        }
        ++i;
    }
    return false;
}

// For [:alpha:] at i the result is i + 9. A bare ']' or another opening with the same terminator,
// met before the closing pair, means there is no such class.
qsizetype Reader::posixClassEnd(qsizetype i) const
{
    const QChar terminator = p_[i + 1];
    for (qsizetype j = i + 2; j < n_; ++j) {
        if (p_[j] == '\\' && j + 1 < n_ && (p_[j + 1] == ']' || p_[j + 1] == '\\'))
            ++j;
        else if ((p_[j] == '[' && j + 1 < n_ && p_[j + 1] == terminator) || p_[j] == ']')
            return 0;
        else if (p_[j] == terminator && j + 1 < n_ && p_[j + 1] == ']')
            return j + 2;
    }
    return 0;
}

} // namespace search::literal_reading
