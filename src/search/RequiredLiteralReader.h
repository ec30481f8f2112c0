#pragma once
// How requiredLiteral() reads a pattern: item by item as the library does. Its parts: the items,
// groups, repeats and the runs gathered (RequiredLiteral.cpp), escapes (RequiredLiteralEscape.cpp)
// and classes (RequiredLiteralClass.cpp).
#include "RequiredLiteral.h"

#include <QString>

namespace search::literal_reading {

// The inline options that change how the pattern reads or what a character matches.
struct Options {
    bool caseless = false;
    bool extended = false;     // (?x): white space and # comments are not part of the pattern
    bool extendedMore = false; // (?xx): nor spaces and tabs in classes (once set, kept as maybe)
};

inline bool isAsciiLetter(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline bool isAsciiDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}

// Reads the pattern item by item as the library does, at every depth (so that a group's end is
// where the library sees it), and gathers runs of literal characters at the top level only.
class Reader {
public:
    explicit Reader(const QString& pattern) : p_(pattern), n_(pattern.size()) {}

    // False when the pattern holds something whose effect cannot be told here.
    bool read();
    const RequiredLiteral& best() const { return best_; }

private:
    // Items up to the ')' that closes the group at depth (consumed), or to the end at the top.
    bool sequence(int depth, Options options);
    // At '(': a group, an option setting or a comment.
    bool group(int depth, Options& options);
    bool subgroup(int depth, const Options& options);
    // At '\\' (RequiredLiteralEscape.cpp).
    bool escape(int depth, const Options& options);
    // At '[': moves past the class (RequiredLiteralClass.cpp).
    bool skipClass(const Options& options);
    // Index just after a POSIX class such as [:alpha:] starting at i, or 0 when it is none (then
    // the '[' is a member), as the library tells them.
    qsizetype posixClassEnd(qsizetype i) const;
    // A counted repeat at i_ ('{'): its length and whether it allows zero; 0 if it is a plain
    // '{'. Spaces and a missing lower bound ({,3}) are taken as a repeat too: some library
    // versions read them so, and reading a repeat where there is none only loses characters.
    qsizetype countedRepeat(bool& allowsZero) const;
    // Digits from `from` up to a '}', at least one: a character's code.
    bool bracedNumber(qsizetype from, int base, char32_t& code);
    bool skipPast(qsizetype from, char16_t close);
    // The character at i_ (both halves of a surrogate pair), moving past it.
    char32_t codePoint();

    // Collecting, at the top level only: a literal character; something that is not one (it
    // ends the run); something that matches nothing (the run ends there, a repeat after it
    // applies to the character before); a repeat; the end of a run.
    void literal(int depth, char32_t c, const Options& options);
    void atom(int depth);
    void gap(int depth);
    void repeat(int depth, bool allowsZero);
    void endRun();

    const QString& p_;
    const qsizetype n_;
    qsizetype i_ = 0;
    QString run_;
    bool runCaseless_ = false;
    qsizetype lastStart_ = -1; // where the run's last character starts in run_
    bool gap_ = false;
    RequiredLiteral best_;
};

} // namespace search::literal_reading
