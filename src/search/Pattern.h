#pragma once
#include <QString>

namespace search {

// What the user asked to find: the text of the find field and its two toggles.
struct Pattern {
    QString text;
    bool matchCase = false;
    bool regex = false;
    bool operator==(const Pattern&) const = default;
};

} // namespace search
