#pragma once
#include <QObject>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

namespace desktop {

// Keeps child controls at fixed distances from the edges of their parent that they are
// anchored to, as the parent is resized. A control anchored to both left and right (or top and
// bottom) stretches; one anchored to the right only moves with the right edge.
class Anchors : public QObject {
public:
    enum Edge { Left = 1, Top = 2, Right = 4, Bottom = 8 };

    // designSize is the parent's size at which the controls' geometries were laid out.
    Anchors(QWidget* parent, QSize designSize);
    void keep(QWidget* control, int edges);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QWidget* control;
        QRect design;
        int edges;
    };
    void apply(QSize size);

    QWidget* parent_;
    QSize designSize_;
    std::vector<Entry> entries_;
};

} // namespace desktop
