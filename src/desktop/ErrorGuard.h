#pragma once
#include <exception>
#include <string>
#include <utility>

class QWidget;

namespace desktop {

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

// What one timer's ticks last reported; cleared by a tick that succeeds.
struct TickReports {
    std::string last;
};

// The same for timer ticks, which keep arriving while a report is open and while a fault
// persists: a tick that fails while a report is on screen, or with the very error its timer
// reported last and no success since, adds no report.
template <class Handler>
void guardedTick(QWidget* parent, TickReports& reports, Handler&& handler)
{
    try {
        std::forward<Handler>(handler)();
        reports.last.clear();
    } catch (const std::exception& error) {
        if (errorReportOpen() || reports.last == error.what())
            return;
        reports.last = error.what();
        reportError(parent, error);
    }
}

} // namespace desktop
