// What an escape stands for, as requiredLiteral() reads a pattern: a character of the run, or
// something that ends it.
#include "RequiredLiteralReader.h"

namespace search::literal_reading {

namespace {

// The value of c as a digit in base, or -1 when it is none: 8 is a digit in base 16 but not in
// base 8. The 99 lies above both bases used, so other characters fail the last test.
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

} // namespace

// Called with i_ at the backslash; on success i_ is past the whole escape. Cases that stand for
// one character set code and break, to be checked and added to the run at the end; the others end
// or mark the run and return at once.
bool Reader::escape(int depth, const Options& options)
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
    // Escaped punctuation stands for itself: \. adds a plain dot. An escaped space is added too,
    // even in extended mode, as sequence() never sees it by itself.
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
        // \ci and \cI agree: i (0x69) becomes I (0x49), and flipping 0x40 gives 0x09, a tab.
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
            // At most two digits are taken, so \x414 is A followed by a literal 4. With no digit
            // at all the code stays 0.
            for (int k = 0; k < 2 && i_ < n_ && digitValue(p_[i_].unicode(), 16) >= 0; ++k)
                code = code * 16 + static_cast<char32_t>(digitValue(p_[i_++].unicode(), 16));
        }
        break;
    case 'o':
        if (i_ >= n_ || p_[i_] != '{' || !bracedNumber(i_ + 1, 8, code))
            return false;
        break;
    case '0':
        // Up to two octal digits after the 0: \012 gives 1 * 8 + 2 = 10, a line feed.
        for (int k = 0; k < 2 && i_ < n_ && digitValue(p_[i_].unicode(), 8) >= 0; ++k)
            code = code * 8 + static_cast<char32_t>(digitValue(p_[i_++].unicode(), 8));
        break;
    case 'N':
        if (i_ < n_ && p_[i_] == '{') {
            // Only the code form, \N{U+41}, is read; another kind of brace after \N makes the
            // whole answer empty.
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
            // The unbraced form is a number with an optional sign, as in \g-1.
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
        // Characters go straight to literal(), so \Qa.b\E adds a.b with a plain dot. As they are
        // added one by one, a repeat after the \E takes off only the last.
        const qsizetype end = p_.indexOf(QLatin1String("\\E"), i_);
        const qsizetype stop = end < 0 ? n_ : end;
        while (i_ < stop)
            literal(depth, codePoint(), options);
        i_ = end < 0 ? n_ : end + 2;
        return true;
    }
    // An \E with no \Q open matches nothing, so a repeat after it still applies to the character
    // before.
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
    // Surrogate codes and those past the last code point are no characters that a run could hold.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    literal(depth, code, options);
    return true;
}

// Moves i_ past the '}' only on success. For \o{101} the code grows 1, 8, 65, which is A.
bool Reader::bracedNumber(qsizetype from, int base, char32_t& code)
{
    code = 0;
    qsizetype j = from;
    for (; j < n_ && digitValue(p_[j].unicode(), base) >= 0; ++j) {
        code = code * static_cast<char32_t>(base) + static_cast<char32_t>(digitValue(p_[j].unicode(), base));
        // Checked after each digit, so that a long number is refused before code can wrap around
        // to a valid value.
        if (code > 0x10FFFF)
            return false;
    }
    // Refuses empty braces, a missing '}' and any character that is not a digit in this base.
    if (j == from || j >= n_ || p_[j] != '}')
        return false;
    i_ = j + 1;
    return true;
}

bool Reader::skipPast(qsizetype from, char16_t close)
{
    const qsizetype end = p_.indexOf(QChar(close), from);
    if (end < 0)
        return false;
    i_ = end + 1;
    return true;
}

} // namespace search::literal_reading
