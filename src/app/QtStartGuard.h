#pragma once
#include <string>

namespace app {

// Qt aborts when its windowing platform cannot connect, and an X server under load now and
// then refuses a connection even right after the display probe reached it. While it lives
// (from just before the application object is made until started()), this catches Qt's fatal
// message after a failed connection instead: the first time the program starts itself once
// more, with the same arguments and environment; the second time it prints failureLine and
// exits with status 1. What Qt says meanwhile is held back and passed on only if the start
// goes on, so a failed start says the one line and nothing else.
class QtStartGuard {
public:
    // argv: main's, to start again with. failureLine: the probe's kind of line for the displays
    // Qt is given. qpaPlatform: QT_QPA_PLATFORM as the user set it (null when unset), given
    // back to the second start, which then probes as the first did.
    QtStartGuard(char** argv, std::string failureLine, const char* qpaPlatform);
    ~QtStartGuard();
    QtStartGuard(const QtStartGuard&) = delete;
    QtStartGuard& operator=(const QtStartGuard&) = delete;

    // The application object exists: Qt's messages go their usual way again, held ones first.
    void started();
};

} // namespace app
