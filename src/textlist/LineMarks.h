#pragma once
#include <QString>
#include <cstdint>
#include <vector>

namespace textlist {

// A stretch of a line's text to be drawn on a coloured background (a find match).
struct MarkedSpan {
    int start = 0;
    int length = 0;
    bool current = false; // the current match, drawn more strongly
};

// What the list asks, while painting a visible line, about the stretches to mark on it.
class LineMarks {
public:
    virtual ~LineMarks() = default;
    virtual void marksOn(std::int64_t line, const QString& text, std::vector<MarkedSpan>& out) const = 0;
};

} // namespace textlist
