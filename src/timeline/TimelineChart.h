#pragma once
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <optional>

namespace timeline {

class TimelineModel;

// The bar chart of the current log's timeline, a strip above the list: one bar per bucket,
// stacked by the class of its lines (the rules' colours at the bottom, the rest above), ticks
// along the bottom. Hovering a bar tells its time range and counts; a click goes to its first
// line and selects it; dragging across bars chooses their time range, where the timeline
// narrows the list by time (a merged view's does not).
class TimelineChart : public QWidget {
    Q_OBJECT
public:
    explicit TimelineChart(QWidget* parent = nullptr);

    void setTimeline(TimelineModel* timeline);
    TimelineModel* timeline() const { return timeline_; }

    // The bar at x, if any; the rectangle bar b takes.
    int barAt(int x) const;
    QRect barRect(int bucket) const;
    // What hovering bar b tells.
    QString describe(int bucket) const;

    static constexpr int kHeight = 64;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Bars from, to (inclusive, in order) were dragged across: [fromMicros, toMicros) in time.
    void rangeChosen(std::int64_t fromMicros, std::int64_t toMicros);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect plot() const;
    void paintTicks(class QPainter& painter, const QRect& area);
    QString shownTime(std::int64_t micros, bool withSeconds) const;

    QPointer<TimelineModel> timeline_;
    QMetaObject::Connection changed_;
    QMetaObject::Connection busy_; // a busy cursor while a drag's range is looked for long
    std::optional<int> pressed_; // the bar the mouse went down on
    int dragTo_ = -1;
};

} // namespace timeline
