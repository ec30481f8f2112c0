#pragma once
#include <QString>

namespace search {

// A run of characters that every match of a regular expression contains.
struct RequiredLiteral {
    QString text;
    // The run lies where an inline (?i) is in force: it must be looked for without regard to case.
    bool caseless = false;
};

// The longest run of literal characters outside groups that every match contains, in the order
// written; empty when none can be told from the pattern (an alternation at the top level, verbs,
// callouts, nothing but classes and groups). Character escapes (\x41, \o{101}, \N{U+41}, \cI,
// \t, \Q...\E) count as the characters they stand for; \101 (a back reference or octal, as the
// groups tell), every other escape, a class, a group, an option setting and a character made
// optional end a run. Where the pattern reads in a way not understood here, the answer is empty:
// a missing literal only costs speed, a wrong one loses matches. The pattern must be valid.
RequiredLiteral requiredLiteral(const QString& regex);

} // namespace search
