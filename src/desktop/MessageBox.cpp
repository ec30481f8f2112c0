/*
 * Shows a modal box, or passes text and caption to the handler when one is set, and then no box
 * appears.
 */
#include "MessageBox.h"

#include <QMessageBox>

namespace desktop {

namespace {
MessageBoxHandler& handler()
{
    static MessageBoxHandler h;
    return h;
}
} // namespace

void showMessageBox(QWidget* parent, const QString& text, const QString& caption)
{
    if (handler()) {
        handler()(text, caption);
        return;
    }
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler h)
{
    // Moved out before the new one is stored, so the caller can put it back.
    MessageBoxHandler previous = std::move(handler());
    handler() = std::move(h);
    return previous;
}

} // namespace desktop
