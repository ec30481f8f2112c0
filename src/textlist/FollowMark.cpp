#include "FollowMark.h"

#include "LogView.h"
#include "desktop/Contrast.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>
#include <QToolButton>

namespace textlist {

FollowMark::FollowMark(QAbstractScrollArea* view) : QObject(view), view_(view), mark_(new QToolButton(view->viewport()))
{
    mark_->setText(tr("New lines below \u2193"));
    mark_->setToolTip(tr("Go to the end and follow it (Ctrl+End)"));
    mark_->setFocusPolicy(Qt::NoFocus);
    mark_->setCursor(Qt::ArrowCursor);
    mark_->hide();
    connect(mark_, &QToolButton::clicked, this, &FollowMark::goToEnd);
    QScrollBar* bar = view->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        atEnd_ = value == bar->maximum();
        if (atEnd_)
            showMark(false);
    });
    // A range that shrinks to the view's position (Clear, a relisting) puts the end in view;
    // one that grows leaves the question to the step that grew it.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (bar->value() == maximum) {
            atEnd_ = true;
            showMark(false);
        }
    });
    viewport_ = view->viewport();
    viewport_->installEventFilter(this);
}

void FollowMark::setKeepEnd(bool on)
{
    keepEnd_ = on;
    if (on) {
        showMark(false);
        emit goToEnd();
    }
}

bool FollowMark::followAppended()
{
    if (keepEnd_ || atEnd_)
        return true;
    showMark(true);
    return false;
}

void FollowMark::noteMoved(bool atEnd)
{
    atEnd_ = atEnd;
    if (atEnd)
        showMark(false);
}

bool FollowMark::markShown() const
{
    return !mark_->isHidden();
}

void FollowMark::showMark(bool on)
{
    if (on == markShown())
        return;
    if (on) {
        refreshInk();
        mark_->setFont(view_->font());
        mark_->adjustSize();
        place();
    }
    mark_->setVisible(on);
}

// The mark's text reads on its button whatever the palette: only that colour is its own.
void FollowMark::refreshInk()
{
    const QPalette list = view_->palette();
    QPalette ink;
    ink.setColor(QPalette::ButtonText,
                 desktop::readableOn(list.color(QPalette::ButtonText), list.color(QPalette::Button)));
    mark_->setPalette(ink);
}

void FollowMark::place()
{
    const QRect area = view_->viewport()->rect();
    constexpr int kGap = 6;
    mark_->move(area.center().x() - mark_->width() / 2, area.bottom() - mark_->height() - kGap);
}

bool FollowMark::eventFilter(QObject* watched, QEvent* event)
{
    // Compared with the pointer kept: the view may be half destroyed when its viewport's last
    // events arrive.
    if (watched == viewport_ && event->type() == QEvent::Resize)
        place();
    if (watched == viewport_ && event->type() == QEvent::PaletteChange)
        refreshInk();
    return QObject::eventFilter(watched, event);
}

} // namespace textlist
