/*
 * Listens to the parent's resize events and places the kept controls anew each time. Offsets are
 * measured from the design size, not from the previous size, so repeated resizes don't add up
 * errors.
 */
#include "Anchors.h"

#include <QEvent>
#include <QResizeEvent>
#include <QWidget>

namespace desktop {

Anchors::Anchors(QWidget* parent, QSize designSize) : QObject(parent), parent_(parent), designSize_(designSize)
{
    parent->installEventFilter(this);
}

void Anchors::keep(QWidget* control, int edges)
{
    // The geometry is read now, so the control must already stand where it belongs at the design
    // size.
    entries_.push_back({control, control->geometry(), edges});
}

bool Anchors::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent_ && event->type() == QEvent::Resize)
        apply(static_cast<QResizeEvent*>(event)->size());
    return QObject::eventFilter(watched, event);
}

void Anchors::apply(QSize size)
{
    const int dw = size.width() - designSize_.width();
    const int dh = size.height() - designSize_.height();
    for (const Entry& e : entries_) {
        // Position follows the anchors; a size that no anchor stretches stays as the control has
        // it now (a label sizes itself to its text).
        QRect r = e.design;
        if (!((e.edges & Left) && (e.edges & Right)))
            r.setWidth(e.control->width());
        if (!((e.edges & Top) && (e.edges & Bottom)))
            r.setHeight(e.control->height());
        // With dw = 30, a control 100 wide at left 200 moves to 230 when anchored to the right
        // only; anchored to both sides it stays at 200 and becomes 130 wide.
        if (e.edges & Right) {
            if (e.edges & Left)
                r.setWidth(r.width() + dw);
            else
                r.moveLeft(r.left() + dw);
        }
        if (e.edges & Bottom) {
            if (e.edges & Top)
                r.setHeight(r.height() + dh);
            else
                r.moveTop(r.top() + dh);
        }
        e.control->setGeometry(r);
    }
}

} // namespace desktop
