/*
 * Measures where each column of a line stands in pixels and breaks the line into rows of a given
 * width. LineLayout adds up character widths from CharAdvances into x_, which never decreases and
 * has one entry more than the text, so columnAt() and lastFitting() can search it by halves.
 * wrapColumns() returns the column each row starts at, and wrappedRowOf() maps a column back to
 * its row.
 */
#include "LineLayout.h"

#include <algorithm>

namespace textlist {

qreal CharAdvances::of(QChar c) const
{
    const char16_t u = c.unicode();
    qreal* slot = u < 256 ? &latin1_[u] : (u >= 0x2400 && u < 0x2440) ? &symbols_[u - 0x2400] : nullptr;
    if (!slot)
        return metrics_.horizontalAdvance(c);
    // A negative entry is one not measured yet; each is measured at its first use.
    if (*slot < 0)
        *slot = metrics_.horizontalAdvance(c);
    return *slot;
}

LineLayout::LineLayout(const QString& text, const CharAdvances& advances)
{
    const QFontMetricsF& metrics = advances.metrics();
    const qreal tabStop = 8 * advances.of(QLatin1Char(' '));
    x_.reserve(static_cast<std::size_t>(text.size()) + 1);
    qreal x = 0;
    x_.push_back(0);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\t')) {
            // With a tab stop of 56, x = 50 moves to 56, and x = 56 moves on to 112.
            x = (static_cast<int>(x / tabStop) + 1) * tabStop;
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            x += metrics.horizontalAdvance(text.mid(i, 2));
            x_.push_back(x); // the low half shares the pair's right edge
            ++i;
        } else {
            x += advances.of(c);
        }
        x_.push_back(x);
    }
}

int LineLayout::columnAt(qreal px) const
{
    const auto it = std::lower_bound(x_.begin(), x_.end(), px);
    if (it == x_.end())
        return size();
    const int right = static_cast<int>(it - x_.begin());
    if (right == 0)
        return 0;
    // The nearer edge wins, the right one on a tie: with edges 0, 7, 14, px 9 gives column 1 and
    // px 12 column 2.
    return (px - x_[right - 1] < x_[right] - px) ? right - 1 : right;
}

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The last column from start on whose left edge is at most right (start itself if none).
int lastFitting(const LineLayout& layout, int start, qreal right)
{
    int low = start;
    int high = layout.size();
    while (low < high) {
        // Rounded up, or low = mid would repeat forever once high is low + 1. Of equal edges the
        // last is found, so a surrogate pair is not split.
        const int mid = low + (high - low + 1) / 2;
        if (layout.x(mid) <= right)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

} // namespace

std::vector<int> wrapColumns(const QString& text, const LineLayout& layout, qreal width, qreal tail)
{
    std::vector<int> starts{0};
    const int size = layout.size();
    int start = 0;
    // With 10-pixel characters, width 50 and no tail, "abc def" fits up to column 5, inside "def";
    // the break moves back to 4, giving starts 0 and 4.
    while (layout.width() + tail - layout.x(start) > width) {
        const qreal left = layout.x(start);
        int end = lastFitting(layout, start, left + width);
        if (end == size) // the text fits, its tail does not: the last word goes on
            end = lastFitting(layout, start, left + width - tail);
        // A row takes at least one character, or a whole pair, so the loop advances however small
        // the width.
        if (end <= start)
            end = start + (text[start].isHighSurrogate() && start + 1 < size ? 2 : 1);
        int next = end;
        if (end < size && !isBlank(text[end])) { // inside a word: break before it if a blank comes earlier
            int k = end;
            while (k > start && !isBlank(text[k - 1]))
                --k;
            if (k > start)
                next = k;
        }
        // Blanks at a break stay with the row above, even past its width; if only blanks remain,
        // no row is added.
        while (next < size && isBlank(text[next]))
            ++next;
        if (next >= size)
            break;
        starts.push_back(next);
        start = next;
    }
    return starts;
}

int wrappedRowOf(const std::vector<int>& starts, int column)
{
    // With starts 0 and 4, column 3 is in row 0 and column 4 in row 1.
    const auto it = std::upper_bound(starts.begin(), starts.end(), column);
    return it == starts.begin() ? 0 : static_cast<int>(it - starts.begin()) - 1;
}

} // namespace textlist
