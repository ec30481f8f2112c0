#pragma once
#include <QFontMetricsF>
#include <QString>
#include <array>
#include <vector>

namespace textlist {

// The advance of each character of one font, asked of the font once per character: Latin-1
// and the control symbols, which make up nearly every log line, are remembered.
class CharAdvances {
public:
    explicit CharAdvances(const QFontMetricsF& metrics) : metrics_(metrics) { latin1_.fill(-1); symbols_.fill(-1); }
    qreal of(QChar c) const;
    const QFontMetricsF& metrics() const { return metrics_; }

private:
    QFontMetricsF metrics_;
    mutable std::array<qreal, 256> latin1_;
    mutable std::array<qreal, 64> symbols_; // U+2400..U+243F
};

// Where each character of one line stands when drawn without wrapping: x[i] is the left edge
// of column i, x[size] the line's width. Tabs advance to the next stop of eight spaces. Used
// alike to paint, to hit-test the pointer and to size the horizontal scroll range.
class LineLayout {
public:
    LineLayout(const QString& text, const CharAdvances& advances);
    LineLayout(const QString& text, const QFontMetricsF& metrics) : LineLayout(text, CharAdvances(metrics)) {}

    qreal width() const { return x_.back(); }
    qreal x(int column) const { return x_[static_cast<std::size_t>(column < 0 ? 0 : column > size() ? size() : column)]; }
    int size() const { return static_cast<int>(x_.size()) - 1; }
    // The column boundary nearest to position px.
    int columnAt(qreal px) const;

private:
    std::vector<qreal> x_;
};

// Where the rows of a line wrapped at width start, as columns (the first 0). A row breaks
// after the last space or tab that fits, or else after the last character that fits (at least
// one a row, a surrogate pair kept whole); the spaces at a break stay on the row before it,
// past its edge if need be, so no row starts with them. tail is room kept after the text of
// the last row (the cut mark).
std::vector<int> wrapColumns(const QString& text, const LineLayout& layout, qreal width, qreal tail = 0);
// The row of starts that column lies in.
int wrappedRowOf(const std::vector<int>& starts, int column);

} // namespace textlist
