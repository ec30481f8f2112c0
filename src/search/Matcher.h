#pragma once
#include "Pattern.h"

#include <QRegularExpression>
#include <QString>
#include <QStringView>

namespace search {

// Where one match lies in a line's text: columns [start, start + length), UTF-16 units.
struct MatchSpan {
    int start = -1;
    int length = 0;
    bool found() const { return start >= 0; }
};

// Finds a pattern in the text of one line as shown. A literal is found as typed; without Match
// case, letters compare by Unicode simple case folding. A regular expression uses the PCRE
// syntax, applied to one line at a time (so ^ and $ are the line's start and end), with
// Unicode classes (\d, \w, \b know non-Latin scripts). Only non-empty matches count.
class Matcher {
public:
    Matcher() = default;
    explicit Matcher(Pattern pattern);

    const Pattern& pattern() const { return pattern_; }
    // Nothing to search for: the field is empty.
    bool isEmpty() const { return pattern_.text.isEmpty(); }
    // Why the regular expression is invalid, with the place of the fault; empty when it is valid.
    const QString& error() const { return error_; }
    bool usable() const { return !isEmpty() && error_.isEmpty(); }

    // The first match starting at or after column from.
    MatchSpan find(QStringView text, int from = 0) const;
    // The last match starting before column before (a match found searching from the line start).
    MatchSpan findLastBefore(QStringView text, int before) const;
    bool matches(QStringView text) const { return find(text).found(); }

private:
    Pattern pattern_;
    QRegularExpression regex_;
    QString error_;
};

} // namespace search
