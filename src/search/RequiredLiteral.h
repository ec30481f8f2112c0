#pragma once
#include <QString>

namespace search {

// The longest run of literal characters that every match of a regular expression contains, in
// the order written; empty when no such run can be told from the pattern (an alternation at the
// top level, inline options, nothing but classes). Groups, classes, escapes that are not plain
// punctuation, and optional characters end a run. The pattern must be valid.
QString requiredLiteral(const QString& regex);

} // namespace search
