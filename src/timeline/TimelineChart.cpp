/*
 * Draws the model's buckets as stacked bars and turns hovering, clicks and drags on them into
 * tooltips, jumps and time ranges. Painting, hit testing and tooltips share the geometry of
 * barRect, so what is drawn is what is hit. No counts are kept here: the model's changed signal
 * only asks for a repaint, and the buckets are read afresh for each paint or mouse event. A press
 * stores a bar index, moves extend it and the release acts on it. The model is active only while
 * the chart is visible.
 */
#include "TimelineChart.h"

#include "TimelineModel.h"
#include "textlist/LogView.h"
#include "tools/GoToTime.h"

#include <QDateTime>
#include <QHelpEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QTimeZone>
#include <QToolTip>
#include <algorithm>

namespace timeline {

namespace {

constexpr int kMargin = 4;
constexpr int kTickRoom = 14; // the tick labels' row under the bars
constexpr std::int64_t kMicros = 1'000'000;
const QColor kNeutral(0xB4, 0xC0, 0xCE);

// A rule's colour made deep enough to stand out in a thin slice of a bar: the pale backgrounds
// of the list (a light red, a light amber) would hardly show against the neutral part. Greys
// stay grey.
QColor barColour(const QColor& rule)
{
    if (!rule.isValid())
        return kNeutral;
    // A saturation below 24 counts as grey, because raising it would give a grey an arbitrary
    // tint. A pale red of 255, 224, 224 has saturation 31 and value 255, and comes out with 190
    // and 235.
    const QColor hsv = rule.toHsv();
    if (hsv.hsvSaturation() < 24)
        return rule.darker(110);
    return QColor::fromHsv(hsv.hsvHue(), std::max(hsv.hsvSaturation(), 190), std::min(hsv.value(), 235));
}

} // namespace

TimelineChart::TimelineChart(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent must fill the whole widget before it can
    // return.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize TimelineChart::sizeHint() const
{
    return {400, kHeight};
}

QSize TimelineChart::minimumSizeHint() const
{
    return {100, kHeight};
}

void TimelineChart::setTimeline(TimelineModel* timeline)
{
    if (timeline_ == timeline)
        return;
    // The model left behind stops counting; the QPointer is null if it was destroyed meanwhile.
    if (timeline_)
        timeline_->setActive(false);
    disconnect(changed_);
    disconnect(busy_);
    // Once disconnected, the old model can no longer report that its narrowing ended, and its busy
    // cursor would stay.
    unsetCursor();
    timeline_ = timeline;
    // The index belongs to the old model's buckets and means nothing in the new one's.
    pressed_.reset();
    if (timeline_) {
        changed_ = connect(timeline_, &TimelineModel::changed, this, qOverload<>(&QWidget::update));
        busy_ = connect(timeline_, &TimelineModel::narrowingBusy, this,
                        [this](bool busy) { busy ? setCursor(Qt::BusyCursor) : unsetCursor(); });
        // A hidden chart starts no count; its Show event activates the model later.
        timeline_->setActive(isVisible());
    }
    update();
}

QRect TimelineChart::plot() const
{
    return rect().adjusted(kMargin, kMargin, -kMargin, -kTickRoom);
}

// Both edges are cut down from multiples of the same step, so neighbours meet without gaps though
// their widths differ: 100 buckets on 392 pixels give a step of 3.92, the first bar 3 pixels and
// the second 4. An index out of range gives a null rectangle.
QRect TimelineChart::barRect(int bucket) const
{
    const QRect area = plot();
    const int n = timeline_ ? timeline_->buckets().bucketCount() : 0;
    if (n == 0 || bucket < 0 || bucket >= n)
        return {};
    // Bars keep a width in whole pixels, at most 24, and the chart starts at the left.
    const double step = std::min(24.0, static_cast<double>(area.width()) / n);
    const int left = area.left() + static_cast<int>(bucket * step);
    const int right = area.left() + static_cast<int>((bucket + 1) * step);
    return QRect(left, area.top(), std::max(1, right - left), area.height());
}

// Only x matters, so the tick row under a bar hits it too. Where buckets outnumber pixels, several
// share one and the first wins.
int TimelineChart::barAt(int x) const
{
    const int n = timeline_ ? timeline_->buckets().bucketCount() : 0;
    for (int b = 0; b < n; ++b) {
        const QRect r = barRect(b);
        if (x >= r.left() && x <= r.right())
            return b;
    }
    return -1;
}

// Needs a timeline to be set, which describe checks first.
QString TimelineChart::shownTime(std::int64_t micros, bool withSeconds) const
{
    return timeline_->timeText(micros, withSeconds);
}

QString TimelineChart::describe(int bucket) const
{
    if (!timeline_ || bucket < 0 || bucket >= timeline_->buckets().bucketCount())
        return {};
    const TimeBuckets& b = timeline_->buckets();
    const bool seconds = b.widthSeconds() < 60;
    QString to = shownTime(b.startMicros(bucket + 1), seconds);
    const QString from = shownTime(b.startMicros(bucket), seconds);
    // The first ten characters are the date. An end on the same day drops it and the space, as in
    // "2026-12-16 09:30 – 09:31".
    if (to.left(10) == from.left(10))
        to = to.mid(11);
    const QLocale locale;
    const std::int64_t total = b.total(bucket);
    QString text = tr("%1 – %2\n%3").arg(from, to, total == 1 ? tr("1 line") : tr("%1 lines").arg(locale.toString(total)));
    // Class 0, the lines no rule coloured, is in the total but gets no row of its own.
    for (int c = 1; c < b.classes(); ++c)
        if (b.count(bucket, c) > 0)
            text += QStringLiteral("\n%1: %2").arg(timeline_->names().at(static_cast<std::size_t>(c)),
                                                   locale.toString(b.count(bucket, c)));
    return text;
}

void TimelineChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    painter.fillRect(rect(), pal.color(QPalette::Base));
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(rect().bottomLeft(), rect().bottomRight());
    const QRect area = plot();
    QFont small = font();
    small.setPixelSize(10);
    painter.setFont(small);
    const TimeBuckets* buckets = timeline_ ? &timeline_->buckets() : nullptr;
    if (!buckets || buckets->empty()) {
        painter.setPen(pal.color(QPalette::PlaceholderText));
        const QString note = !timeline_ ? QString()
                             : timeline_->isCounting() || !timeline_->hasCounted()
                                 ? tr("Counting lines by time…")
                                 : timeline_->view()->lineCount() == 0 ? tr("Timeline: the list is empty")
                                                                       : tr("Timeline: no time is recognised in these lines");
        painter.drawText(rect(), Qt::AlignCenter, note);
        return;
    }
    // At least 1, as the bar heights are divided by it.
    const std::int64_t most = std::max<std::int64_t>(1, buckets->largestTotal());
    const int n = buckets->bucketCount();
    const int classes = buckets->classes();
    // Ordered, so that a drag to the left marks the same bars as one to the right.
    const int selFrom = pressed_ && dragTo_ >= 0 ? std::min(*pressed_, dragTo_) : -1;
    const int selTo = pressed_ && dragTo_ >= 0 ? std::max(*pressed_, dragTo_) : -1;
    // No band for a single bar, which is a click, nor where a drag would narrow nothing. It is
    // painted first so the bars stay on top.
    if (selFrom >= 0 && selFrom != selTo && timeline_->narrowsByTime()) {
        QColor band = pal.color(QPalette::Highlight);
        band.setAlpha(60);
        painter.fillRect(QRect(barRect(selFrom).topLeft(), barRect(selTo).bottomRight()), band);
    }
    for (int b = 0; b < n; ++b) {
        const QRect r = barRect(b);
        const int w = r.width() >= 4 ? r.width() - 1 : r.width();
        // Kept fractional so that rounding does not add up over the classes. With 46 pixels and a
        // largest total of 200, 50 lines take 11.5: from y 50 the fill covers 38 to 50, and the
        // next class starts at 38.5.
        double y = area.bottom() + 1;
        // The rules' lines at the bottom, in the rules' order, the rest on top.
        for (int k = 1; k <= classes; ++k) {
            // Puts class 0 last: three classes are drawn as 1, 2, 0.
            const int c = k % classes;
            const std::int64_t count = buckets->count(b, c);
            if (count == 0)
                continue;
            const double h = static_cast<double>(count) * area.height() / static_cast<double>(most);
            const int top = static_cast<int>(y - h);
            const int bottom = static_cast<int>(y);
            const QColor colour = barColour(timeline_->colours().at(static_cast<std::size_t>(c)));
            // At least a pixel for a class that has lines, so one error in a busy bucket shows.
            painter.fillRect(QRect(r.left(), std::min(top, bottom - 1), w, std::max(1, bottom - top)), colour);
            y -= h;
        }
    }
    paintTicks(painter, area);
}

void TimelineChart::paintTicks(QPainter& painter, const QRect& area)
{
    const TimeBuckets& b = timeline_->buckets();
    const int n = b.bucketCount();
    const QRect last = barRect(n - 1);
    // Measured over the bars, not the plot, since bars capped at 24 pixels may leave its right
    // side empty. Ten such bars of 60 seconds give 0.4 pixels a second, so the step must reach 175
    // seconds.
    const double pxPerSecond = static_cast<double>(last.right() - area.left() + 1) /
                               static_cast<double>((b.startMicros(n) - b.startMicros(0)) / kMicros);
    // Labels at least 70 pixels apart, on a step of the buckets' own ladder.
    std::int64_t step = b.widthSeconds();
    while (step * pxPerSecond < 70)
        step = widerBucket(step);
    const std::int64_t offset = b.offsetSeconds();
    const std::int64_t startWall = b.startMicros(0) / kMicros + offset;
    const std::int64_t endWall = b.startMicros(n) / kMicros + offset;
    // Rounded up to a multiple of the step in local time, so labels fall on round local hours and
    // days: a start of 1000 with a step of 300 gives 1200.
    std::int64_t wall = (startWall + step - 1) / step * step;
    const QTimeZone zone = QTimeZone(static_cast<int>(offset));
    const QColor text = palette().color(QPalette::Text);
    QString lastDay;
    for (; wall <= endWall; wall += step) {
        const int x = area.left() + static_cast<int>((wall - startWall) * pxPerSecond);
        if (x > area.right())
            break;
        // The offset comes off again because Qt expects UTC seconds; the fixed-offset zone adds it
        // back for display.
        const QDateTime t = QDateTime::fromSecsSinceEpoch(wall - offset, zone);
        const QString day = t.toString(QStringLiteral("MMM d"));
        QString label;
        if (step >= 86400)
            label = day;
        else {
            label = t.toString(step < 60 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
            // The day is told at the first label and where it changes.
            if (day != lastDay)
                label = day + QLatin1Char(' ') + label;
        }
        lastDay = day;
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(x, area.bottom() + 1, x, area.bottom() + 3);
        painter.setPen(text);
        painter.drawText(QRect(x + 2, area.bottom() + 1, 200, kTickRoom - 1), Qt::AlignLeft | Qt::AlignVCenter, label);
    }
}

bool TimelineChart::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // Off the bars the text is empty, and a tip still showing is hidden. The bar's rectangle
        // makes Qt drop the tip once the mouse leaves it.
        const QString text = describe(barAt(help->pos().x()));
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this, barRect(barAt(help->pos().x())));
        return true;
    }
    if (event->type() == QEvent::Show && timeline_)
        timeline_->setActive(true);
    if (event->type() == QEvent::Hide && timeline_)
        timeline_->setActive(false);
    return QWidget::event(event);
}

void TimelineChart::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int b = barAt(event->position().toPoint().x());
    if (b >= 0) {
        pressed_ = b;
        dragTo_ = b;
    }
}

void TimelineChart::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_)
        return;
    const int x = event->position().toPoint().x();
    int b = barAt(x);
    const int n = timeline_ ? timeline_->buckets().bucketCount() : 0;
    // A drag past either end holds on to the first or last bar.
    if (b < 0 && n > 0)
        b = x < barRect(0).left() ? 0 : n - 1;
    if (b != dragTo_) {
        dragTo_ = b;
        update();
    }
}

void TimelineChart::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_ || !timeline_)
        return;
    const int from = std::min(*pressed_, dragTo_);
    const int to = std::max(*pressed_, dragTo_);
    pressed_.reset();
    dragTo_ = -1;
    update();
    const TimeBuckets& b = timeline_->buckets();
    // A recount during the drag may have left fewer buckets than the indexes assume.
    if (from < 0 || to >= b.bucketCount())
        return;
    if (from == to) {
        const std::int64_t line = b.firstLine(from);
        textlist::LogView* view = timeline_->view();
        if (line >= 0 && tools::goToListLine(view, line))
            view->setFocus();
        return;
    }
    if (!timeline_->narrowsByTime())
        return;
    // The end is exclusive, so it is the start of the bar after the last: bars 2 to 4 give the
    // starts of 2 and 5.
    emit rangeChosen(b.startMicros(from), b.startMicros(to + 1));
    timeline_->filterTo(b.startMicros(from), b.startMicros(to + 1));
}

} // namespace timeline
