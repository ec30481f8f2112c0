/*
 * Finds the text a regular expression cannot match without, by one pass over the pattern with a
 * single cursor, i_. sequence() takes the items in turn and calls itself through group() and
 * subgroup() for nested ones, which are read only to find where they end. At depth 0, literal()
 * grows run_, and endRun() offers it to best_ before clearing it. Anything that cannot be told
 * returns false up through the calls to read(), and requiredLiteral() then drops whatever was
 * gathered and answers with an empty text.
 */
#include "RequiredLiteral.h"

#include "RequiredLiteralReader.h"

namespace search {

namespace literal_reading {

namespace {

// White space the library skips in extended mode.
bool isPatternSpace(char16_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0x200E || c == 0x200F || c == 0x2028 ||
           c == 0x2029;
}

// A character that may end a # comment, depending on how the library was built.
bool mayEndLine(char16_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

bool Reader::read()
{
    Options options;
    if (!sequence(0, options))
        return false;
    // The pattern may end in the middle of a run, which is offered to best_ only here.
    endRun();
    return true;
}

// options is a copy, so a setting met inside a group, as in (?:(?i)a)b, ends with that group: b is
// read with the options from before it.
bool Reader::sequence(int depth, Options options)
{
    while (i_ < n_) {
        const char16_t c = p_[i_].unicode();
        if (options.extended && (isPatternSpace(c) || QChar::isSpace(c))) {
            ++i_;
            gap(depth); // other spaces may be literal: no run goes on across any
            continue;
        }
        if (options.extended && c == '#') {
            for (qsizetype j = i_; j < n_; ++j)
                if (mayEndLine(p_[j].unicode()))
                    return false; // where the comment ends depends on the newline setting
            i_ = n_;
            continue;
        }
        switch (c) {
        case '|':
            if (depth == 0)
                return false; // an alternation at the top: no one run is required
            // Inside a group nothing is gathered, so its alternatives need no telling apart.
            ++i_;
            break;
        case ')':
            ++i_;
            return depth > 0;
        case '(':
            if (!group(depth, options))
                return false;
            break;
        case '[':
            atom(depth);
            if (!skipClass(options))
                return false;
            break;
        case '\\':
            if (!escape(depth, options))
                return false;
            break;
        case '*':
        case '+':
        case '?':
            ++i_;
            // Only + keeps the character before it: ab+c gives the runs ab and c, while ab*c gives
            // a and c.
            repeat(depth, c != '+');
            break;
        case '{': {
            bool allowsZero = false;
            const qsizetype length = countedRepeat(allowsZero);
            if (length == 0) {
                literal(depth, c, options);
                ++i_;
            } else {
                // The cursor must be past the '}' before repeat() looks for a lazy or possessive
                // mark.
                i_ += length;
                repeat(depth, allowsZero);
            }
            break;
        }
        case '.':
        case '^':
        case '$':
            atom(depth);
            ++i_;
            break;
        default:
            literal(depth, codePoint(), options);
            break;
        }
    }
    return depth == 0;
}

// options is the caller's own: a bare (?i) changes it for the rest of the enclosing sequence,
// while (?i:...) passes the changed set to its subgroup alone.
bool Reader::group(int depth, Options& options)
{
    const qsizetype j = i_ + 2;
    if (i_ + 1 < n_ && p_[i_ + 1] == '*')
        return false; // a verb: (*ACCEPT) ends a match early, (*UTF) changes the reading
    if (i_ + 1 >= n_ || p_[i_ + 1] != '?') {
        ++i_;
        return subgroup(depth, options);
    }
    if (j < n_ && p_[j] == '#') {
        const qsizetype close = p_.indexOf(QLatin1Char(')'), j);
        if (close < 0)
            return false;
        i_ = close + 1;
        gap(depth);
        return true;
    }
    if (j < n_ && p_[j] == 'C')
        return false; // a callout: its text may hold anything
    // Option letters, as in (?i), (?x-i), (?^), (?i:...). A letter that is no option here, as
    // in (?R), makes a zero-width item that is read the same way.
    Options set = options;
    qsizetype k = j;
    if (k < n_ && p_[k] == '^') {
        // (?^) clears the others but not extendedMore, which is only a maybe: skipClass() gives up
        // where it would make a difference.
        set = {false, false, options.extendedMore};
        ++k;
    }
    bool unset = false;
    while (k < n_ && (isAsciiLetter(p_[k].unicode()) || p_[k] == '-')) {
        const char16_t letter = p_[k].unicode();
        if (letter == '-')
            unset = true;
        else if (letter == 'i')
            set.caseless = !unset;
        else if (letter == 'x') {
            set.extended = !unset;
            if (!unset && k + 1 < n_ && p_[k + 1] == 'x')
                set.extendedMore = true;
        }
        ++k;
    }
    if (k < n_ && p_[k] == ')') {
        options = set;
        i_ = k + 1;
        gap(depth);
        return true;
    }
    if (k < n_ && p_[k] == ':') {
        i_ = k + 1;
        return subgroup(depth, set);
    }
    i_ = j; // (?=, (?<name>, (?|, (?(1) ... : what follows is read as the group's items
    return subgroup(depth, options);
}

bool Reader::subgroup(int depth, const Options& options)
{
    // Ends the run before the group and leaves lastStart_ at -1, so that in ab(c)?d the ? takes
    // nothing off ab.
    atom(depth);
    if (!sequence(depth + 1, options))
        return false;
    atom(depth);
    return true;
}

// For {2,5} the length is 5 and zero is not allowed; {0,4} and {,3} allow it, as low stays 0.
qsizetype Reader::countedRepeat(bool& allowsZero) const
{
    qsizetype j = i_ + 1;
    bool digits = false;
    bool comma = false;
    long low = 0;
    for (; j < n_ && p_[j] != '}'; ++j) {
        const char16_t c = p_[j].unicode();
        if (isAsciiDigit(c)) {
            digits = true;
            // Only whether low is zero matters, so it stops growing before a long number could
            // overflow.
            if (!comma && low < 100000)
                low = low * 10 + (c - '0');
        } else if (c == ',' && !comma)
            comma = true;
        else if (c != ' ' && c != '\t')
            return 0;
    }
    if (j >= n_ || !digits)
        return 0;
    allowsZero = low == 0;
    return j + 1 - i_;
}

char32_t Reader::codePoint()
{
    const QChar c = p_[i_++];
    if (c.isHighSurrogate() && i_ < n_ && p_[i_].isLowSurrogate())
        return QChar::surrogateToUcs4(c, p_[i_++]);
    return c.unicode();
}

void Reader::literal(int depth, char32_t c, const Options& options)
{
    if (depth > 0)
        return;
    // Text on both sides of a gap, or under different case rules, must not be joined: ab(?i)c
    // gives ab, then a caseless c.
    if (gap_ || (!run_.isEmpty() && runCaseless_ != options.caseless))
        endRun();
    runCaseless_ = options.caseless;
    // Kept so that repeat() can take off the whole character, both halves of a surrogate pair
    // included.
    lastStart_ = run_.size();
    if (QChar::requiresSurrogates(c)) {
        run_ += QChar(QChar::highSurrogate(c));
        run_ += QChar(QChar::lowSurrogate(c));
    } else {
        run_ += QChar(static_cast<char16_t>(c));
    }
}

void Reader::atom(int depth)
{
    if (depth == 0)
        endRun();
}

// Only marks the run, since a repeat may still follow. In (?x)ab *c the * applies to b across the
// space; ending the run at once would offer ab, which a match such as ac lacks.
void Reader::gap(int depth)
{
    if (depth == 0 && !run_.isEmpty())
        gap_ = true;
}

void Reader::repeat(int depth, bool allowsZero)
{
    if (i_ < n_ && (p_[i_] == '?' || p_[i_] == '+')) // lazy or possessive
        ++i_;
    if (depth > 0)
        return;
    if (allowsZero && lastStart_ >= 0)
        run_.truncate(lastStart_);
    // The run ends even where the character is required: ab+c matches abbc, which does not contain
    // abc.
    endRun();
}

void Reader::endRun()
{
    // Of runs equally long the first is kept.
    if (run_.size() > best_.text.size())
        best_ = {run_, runCaseless_};
    run_.clear();
    lastStart_ = -1;
    gap_ = false;
}

} // namespace literal_reading

RequiredLiteral requiredLiteral(const QString& regex)
{
    literal_reading::Reader reader(regex);
    if (!reader.read())
        return {};
    return reader.best();
}

} // namespace search
