#pragma once
#include <QFontMetricsF>
#include <QString>
#include <vector>

namespace textlist {

// Where each character of one line stands when drawn without wrapping: x[i] is the left edge
// of column i, x[size] the line's width. Tabs advance to the next stop of eight spaces. Used
// alike to paint, to hit-test the pointer and to size the horizontal scroll range.
class LineLayout {
public:
    LineLayout(const QString& text, const QFontMetricsF& metrics);

    qreal width() const { return x_.back(); }
    qreal x(int column) const { return x_[static_cast<std::size_t>(column < 0 ? 0 : column > size() ? size() : column)]; }
    int size() const { return static_cast<int>(x_.size()) - 1; }
    // The column boundary nearest to position px.
    int columnAt(qreal px) const;

private:
    std::vector<qreal> x_;
};

} // namespace textlist
