#include "RequiredLiteral.h"

namespace search {

namespace {

// The inline options that change how the pattern reads or what a character matches.
struct Options {
    bool caseless = false;
    bool extended = false;     // (?x): white space and # comments are not part of the pattern
    bool extendedMore = false; // (?xx): nor spaces and tabs in classes (once set, kept as maybe)
};

bool isAsciiLetter(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}

int digitValue(char16_t c, int base)
{
    int v = 99;
    if (isAsciiDigit(c))
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v < base ? v : -1;
}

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

// Reads the pattern item by item as the library does, at every depth (so that a group's end is
// where the library sees it), and gathers runs of literal characters at the top level only.
class Reader {
public:
    explicit Reader(const QString& pattern) : p_(pattern), n_(pattern.size()) {}

    // False when the pattern holds something whose effect cannot be told here.
    bool read()
    {
        Options options;
        if (!sequence(0, options))
            return false;
        endRun();
        return true;
    }
    const RequiredLiteral& best() const { return best_; }

private:
    // Items up to the ')' that closes the group at depth (consumed), or to the end at the top.
    bool sequence(int depth, Options options)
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
                repeat(depth, c != '+');
                break;
            case '{': {
                bool allowsZero = false;
                const qsizetype length = countedRepeat(allowsZero);
                if (length == 0) {
                    literal(depth, c, options);
                    ++i_;
                } else {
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

    // At '(': a group, an option setting or a comment.
    bool group(int depth, Options& options)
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

    bool subgroup(int depth, const Options& options)
    {
        atom(depth);
        if (!sequence(depth + 1, options))
            return false;
        atom(depth);
        return true;
    }

    // At '\\'.
    bool escape(int depth, const Options& options)
    {
        if (i_ + 1 >= n_)
            return false;
        const char16_t e = p_[i_ + 1].unicode();
        if (e >= 0x80) {
            ++i_;
            codePoint();
            atom(depth); // a literal all the same, but nothing is lost by not counting it
            return true;
        }
        i_ += 2;
        if (!isAsciiLetter(e) && !isAsciiDigit(e)) {
            literal(depth, e, options);
            return true;
        }
        char32_t code = 0;
        switch (e) {
        case 'a':
            code = 0x07;
            break;
        case 'e':
            code = 0x1B;
            break;
        case 'f':
            code = 0x0C;
            break;
        case 'n':
            code = 0x0A;
            break;
        case 'r':
            code = 0x0D;
            break;
        case 't':
            code = 0x09;
            break;
        case 'c': // \cI: a letter made a control character
            if (i_ >= n_ || p_[i_].unicode() < 0x20 || p_[i_].unicode() >= 0x7F)
                return false;
            code = p_[i_].unicode();
            if (code >= 'a' && code <= 'z')
                code -= 0x20;
            code ^= 0x40;
            ++i_;
            break;
        case 'x':
            if (i_ < n_ && p_[i_] == '{') {
                if (!bracedNumber(i_ + 1, 16, code))
                    return false;
            } else {
                for (int k = 0; k < 2 && i_ < n_ && digitValue(p_[i_].unicode(), 16) >= 0; ++k)
                    code = code * 16 + static_cast<char32_t>(digitValue(p_[i_++].unicode(), 16));
            }
            break;
        case 'o':
            if (i_ >= n_ || p_[i_] != '{' || !bracedNumber(i_ + 1, 8, code))
                return false;
            break;
        case '0':
            for (int k = 0; k < 2 && i_ < n_ && digitValue(p_[i_].unicode(), 8) >= 0; ++k)
                code = code * 8 + static_cast<char32_t>(digitValue(p_[i_++].unicode(), 8));
            break;
        case 'N':
            if (i_ < n_ && p_[i_] == '{') {
                if (i_ + 2 >= n_ || p_[i_ + 1] != 'U' || p_[i_ + 2] != '+' || !bracedNumber(i_ + 3, 16, code))
                    return false;
                break;
            }
            atom(depth); // any character but a newline
            return true;
        case 'p':
        case 'P': // a property, \pL or \p{Lu}
            if (i_ < n_ && p_[i_] == '{') {
                if (!skipPast(i_ + 1, '}'))
                    return false;
            } else if (i_ < n_) {
                codePoint();
            } else {
                return false;
            }
            atom(depth);
            return true;
        case 'g':
        case 'k': // a back reference or a call: \g1, \g-1, \g{name}, \k<name>, \g'name'
            if (i_ < n_ && (p_[i_] == '{' || p_[i_] == '<' || p_[i_] == '\'')) {
                const char16_t open = p_[i_].unicode();
                if (!skipPast(i_ + 1, open == '{' ? '}' : open == '<' ? '>' : '\''))
                    return false;
            } else if (e == 'g') {
                if (i_ < n_ && (p_[i_] == '-' || p_[i_] == '+'))
                    ++i_;
                while (i_ < n_ && isAsciiDigit(p_[i_].unicode()))
                    ++i_;
            } else {
                return false;
            }
            atom(depth);
            return true;
        case 'Q': { // literal up to \E or the end
            const qsizetype end = p_.indexOf(QLatin1String("\\E"), i_);
            const qsizetype stop = end < 0 ? n_ : end;
            while (i_ < stop)
                literal(depth, codePoint(), options);
            i_ = end < 0 ? n_ : end + 2;
            return true;
        }
        case 'E':
            gap(depth);
            return true;
        case 'b':
        case 'B':
        case 'A':
        case 'z':
        case 'Z':
        case 'G':
        case 'K':
        case 'd':
        case 'D':
        case 'h':
        case 'H':
        case 's':
        case 'S':
        case 'v':
        case 'V':
        case 'w':
        case 'W':
        case 'R':
        case 'X':
        case 'C':
            atom(depth);
            return true;
        default:
            if (e >= '1' && e <= '9') {
                // A back reference, or octal when there are fewer groups: either way no run.
                while (i_ < n_ && isAsciiDigit(p_[i_].unicode()))
                    ++i_;
                atom(depth);
                return true;
            }
            return false; // not known here: nothing after it can be trusted
        }
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        literal(depth, code, options);
        return true;
    }

    // At '[': moves past the class.
    bool skipClass(const Options& options)
    {
        qsizetype i = i_ + 1;
        // A ']' first is a member; a '^', \E, \Q\E (and with xx spaces) before it do not count.
        bool negated = false;
        bool spaces = false;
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
                    i += p_[i].isHighSurrogate() ? 2 : 1; // \pL, \c]
                } else if (QChar::isHighSurrogate(e)) {
                    ++i;
                }
                continue;
            }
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

    // Index just after a POSIX class such as [:alpha:] starting at i, or 0 when it is none (then
    // the '[' is a member), as the library tells them.
    qsizetype posixClassEnd(qsizetype i) const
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

    // A counted repeat at i_ ('{'): its length and whether it allows zero; 0 if it is a plain
    // '{'. Spaces and a missing lower bound ({,3}) are taken as a repeat too: some library
    // versions read them so, and reading a repeat where there is none only loses characters.
    qsizetype countedRepeat(bool& allowsZero) const
    {
        qsizetype j = i_ + 1;
        bool digits = false;
        bool comma = false;
        long low = 0;
        for (; j < n_ && p_[j] != '}'; ++j) {
            const char16_t c = p_[j].unicode();
            if (isAsciiDigit(c)) {
                digits = true;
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

    // Digits from `from` up to a '}', at least one: a character's code.
    bool bracedNumber(qsizetype from, int base, char32_t& code)
    {
        code = 0;
        qsizetype j = from;
        for (; j < n_ && digitValue(p_[j].unicode(), base) >= 0; ++j) {
            code = code * static_cast<char32_t>(base) + static_cast<char32_t>(digitValue(p_[j].unicode(), base));
            if (code > 0x10FFFF)
                return false;
        }
        if (j == from || j >= n_ || p_[j] != '}')
            return false;
        i_ = j + 1;
        return true;
    }

    bool skipPast(qsizetype from, char16_t close)
    {
        const qsizetype end = p_.indexOf(QChar(close), from);
        if (end < 0)
            return false;
        i_ = end + 1;
        return true;
    }

    // The character at i_ (both halves of a surrogate pair), moving past it.
    char32_t codePoint()
    {
        const QChar c = p_[i_++];
        if (c.isHighSurrogate() && i_ < n_ && p_[i_].isLowSurrogate())
            return QChar::surrogateToUcs4(c, p_[i_++]);
        return c.unicode();
    }

    // Collecting, at the top level only.
    void literal(int depth, char32_t c, const Options& options)
    {
        if (depth > 0)
            return;
        if (gap_ || (!run_.isEmpty() && runCaseless_ != options.caseless))
            endRun();
        runCaseless_ = options.caseless;
        lastStart_ = run_.size();
        if (QChar::requiresSurrogates(c)) {
            run_ += QChar(QChar::highSurrogate(c));
            run_ += QChar(QChar::lowSurrogate(c));
        } else {
            run_ += QChar(static_cast<char16_t>(c));
        }
    }

    // Something that is not a literal character: it ends the run.
    void atom(int depth)
    {
        if (depth == 0)
            endRun();
    }

    // Something that matches nothing (a comment, an option setting, white space in extended
    // mode): a repeat after it applies to the character before, but the run ends there.
    void gap(int depth)
    {
        if (depth == 0 && !run_.isEmpty())
            gap_ = true;
    }

    void repeat(int depth, bool allowsZero)
    {
        if (i_ < n_ && (p_[i_] == '?' || p_[i_] == '+')) // lazy or possessive
            ++i_;
        if (depth > 0)
            return;
        if (allowsZero && lastStart_ >= 0)
            run_.truncate(lastStart_);
        endRun();
    }

    void endRun()
    {
        if (run_.size() > best_.text.size())
            best_ = {run_, runCaseless_};
        run_.clear();
        lastStart_ = -1;
        gap_ = false;
    }

    const QString& p_;
    const qsizetype n_;
    qsizetype i_ = 0;
    QString run_;
    bool runCaseless_ = false;
    qsizetype lastStart_ = -1; // where the run's last character starts in run_
    bool gap_ = false;
    RequiredLiteral best_;
};

} // namespace

RequiredLiteral requiredLiteral(const QString& regex)
{
    Reader reader(regex);
    if (!reader.read())
        return {};
    return reader.best();
}

} // namespace search
