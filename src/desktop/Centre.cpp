/*
 * Centres a window's frame on its own screen, else on the primary one; with no screen it stays
 * put.
 */
#include "Centre.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace desktop {

void centreOnScreen(QWidget* window)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize area = screen->geometry().size();
    const QSize outer = window->frameGeometry().size();
    // The screen's left and top are added because a second screen need not start at 0.
    window->move(screen->geometry().left() + area.width() / 2 - outer.width() / 2,
                 screen->geometry().top() + area.height() / 2 - outer.height() / 2);
}

} // namespace desktop
