#include "SteadyScrollBar.h"

#include <QAbstractScrollArea>
#include <QStyle>
#include <QStyleOptionSlider>

namespace textlist {

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

SteadyScrollBar::Look SteadyScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look now;
    now.handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    // Styles draw the arrows at either end, or the whole bar, differently there.
    now.atMinimum = value() == minimum();
    now.atMaximum = value() == maximum();
    now.empty = minimum() == maximum();
    return now;
}

void SteadyScrollBar::sliderChange(SliderChange change)
{
    if (!painted_ || !(change == SliderRangeChange || change == SliderValueChange || change == SliderStepsChange)) {
        QScrollBar::sliderChange(change);
        return;
    }
    // Decided once the changes of this pass are made: keeping the end in view sets a new
    // range first and the value at its end after it, and the state in between would repaint.
    if (checkPending_)
        return;
    checkPending_ = true;
    QMetaObject::invokeMethod(this, &SteadyScrollBar::repaintIfChanged, Qt::QueuedConnection);
}

void SteadyScrollBar::repaintIfChanged()
{
    checkPending_ = false;
    // A paint already asked for shows the state as it is then, so comparing with what was
    // last painted is enough.
    if (look() != painted_)
        update();
}

void SteadyScrollBar::paintEvent(QPaintEvent* event)
{
    painted_ = look();
    QScrollBar::paintEvent(event);
}

void useSteadyScrollBars(QAbstractScrollArea* area)
{
    area->setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical));
    area->setHorizontalScrollBar(new SteadyScrollBar(Qt::Horizontal));
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    relayoutScrollBarsAsStyleNeeds(area);
}

void relayoutScrollBarsAsStyleNeeds(QAbstractScrollArea* area)
{
    // The area connects each bar's range to its private relayout slot (queued); it is the
    // only way in.
    for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
        QObject::disconnect(bar, SIGNAL(rangeChanged(int, int)), area, SLOT(_q_showOrHideScrollBars()));
        if (bar->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar))
            QObject::connect(bar, SIGNAL(rangeChanged(int, int)), area, SLOT(_q_showOrHideScrollBars()),
                             Qt::QueuedConnection);
    }
}

} // namespace textlist
