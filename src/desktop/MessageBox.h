#pragma once
#include <QString>
#include <functional>

class QWidget;

namespace desktop {

// A modal box with a text, a caption and the information icon, as the program uses for its
// messages and errors. Tests replace the box with a recorder through setMessageBoxHandler.
void showMessageBox(QWidget* parent, const QString& text, const QString& caption);

using MessageBoxHandler = std::function<void(const QString& text, const QString& caption)>;
// Replaces the real box; an empty handler restores it. Returns the previous handler.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

} // namespace desktop
