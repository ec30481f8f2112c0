#pragma once
#include <QRect>
#include <QScrollBar>
#include <optional>

class QAbstractScrollArea;

namespace textlist {

// A scroll bar that repaints for a change of range or value only when that changes what it
// shows. A followed log grows by hundreds of lines a frame, which changes the range every
// frame, while the handle of a long list moves by a pixel only now and then; and painting
// the bar is not cheap (the style fills its gradients through Qt's paint threads). Hover,
// presses, resizing and style changes repaint it as any widget.
class SteadyScrollBar : public QScrollBar {
public:
    explicit SteadyScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What the range and value decide of the bar's pixels.
    struct Look {
        QRect handle;
        bool atMinimum = false;
        bool atMaximum = false;
        bool empty = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const;
    void repaintIfChanged();

    std::optional<Look> painted_;
    bool checkPending_ = false;
};

// Gives area steady bars for both orientations. Its bars must be always on: then a new range
// never shows or hides one, and the area's own relayout at each change of range is left out
// where the style allows (laying out raises the bars, which repaints them and all under them).
void useSteadyScrollBars(QAbstractScrollArea* area);
// Again after the area's style changed: bars that show only while scrolling need the relayout.
void relayoutScrollBarsAsStyleNeeds(QAbstractScrollArea* area);

} // namespace textlist
