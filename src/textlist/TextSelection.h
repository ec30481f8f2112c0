#pragma once
#include <compare>
#include <cstdint>
#include <limits>

namespace textlist {

// A place in the list: a line and a column (UTF-16 units of the line's text).
struct TextPoint {
    std::int64_t line = 0;
    int column = 0;
    static constexpr int kLineEnd = std::numeric_limits<int>::max();
    auto operator<=>(const TextPoint&) const = default;
};

// What the user has selected: from an anchor (where the press was) to a cursor (where the
// pointer is now). Plain value, no widget; an empty selection has anchor == cursor.
class TextSelection {
public:
    void clear() { anchor_ = cursor_ = {}; }
    void start(TextPoint at) { anchor_ = cursor_ = at; }
    void extendTo(TextPoint at) { cursor_ = at; }
    void selectAll(std::int64_t lineCount)
    {
        anchor_ = {0, 0};
        cursor_ = lineCount > 0 ? TextPoint{lineCount - 1, TextPoint::kLineEnd} : TextPoint{};
    }
    void selectRange(TextPoint from, TextPoint to)
    {
        anchor_ = from;
        cursor_ = to;
    }

    bool isEmpty() const { return anchor_ == cursor_; }
    TextPoint begin() const { return anchor_ < cursor_ ? anchor_ : cursor_; }
    TextPoint end() const { return anchor_ < cursor_ ? cursor_ : anchor_; }

    // The selected columns [from, to) of a line of the given length; from == to if none.
    void columnsOn(std::int64_t line, int length, int& from, int& to) const
    {
        from = to = 0;
        if (isEmpty() || line < begin().line || line > end().line)
            return;
        from = line == begin().line ? begin().column : 0;
        to = line == end().line ? end().column : TextPoint::kLineEnd;
        from = from < length ? from : length;
        to = to < length ? to : length;
    }

private:
    TextPoint anchor_;
    TextPoint cursor_;
};

} // namespace textlist
