#pragma once
#include <exception>
#include <utility>

class QWidget;

namespace platform {

// Shows the default error report: a message box with the error's text and the program's title.
void reportError(QWidget* parent, const std::exception& error);

// True while a report is on screen (its box runs a nested event loop).
bool errorReportOpen();

// Runs one event handler so that no exception reaches the event loop: an error ends the
// handler and is reported, and the program goes on.
template <class Handler>
void guarded(QWidget* parent, Handler&& handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        reportError(parent, error);
    }
}

// The same for timer ticks, which keep arriving while a report is open: a tick that fails
// while a report is already on screen adds no second one.
template <class Handler>
void guardedTick(QWidget* parent, Handler&& handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        if (!errorReportOpen())
            reportError(parent, error);
    }
}

} // namespace platform
