#include "QtStartGuard.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unistd.h>
#include <vector>

namespace app {

namespace {

// Set in the environment of the second start, so that there is no third.
constexpr char kStartedAgain[] = "SKARVEL_STARTED_AGAIN";

struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};

struct GuardState {
    char** argv = nullptr;
    std::string failureLine;
    std::optional<std::string> qpaPlatform;
    bool secondStart = false;
    bool connectFailed = false;
    QtMessageHandler previous = nullptr;
    std::vector<HeldMessage> held;
};

GuardState* state = nullptr;

bool saysConnectFailed(const QString& text)
{
    // The X platform's and the Wayland platform's words when their display refuses them.
    return text.contains(QLatin1String("could not connect to display")) ||
           text.contains(QLatin1String("Failed to create wl_display"));
}

void passOnHeld()
{
    for (const HeldMessage& m : state->held) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.c_str());
        state->previous(m.type, context, m.text);
    }
    state->held.clear();
}

[[noreturn]] void endWithTheLine()
{
    std::fprintf(stderr, "%s\n", state->failureLine.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

void startAgain()
{
    ::setenv(kStartedAgain, "1", 1);
    if (state->qpaPlatform)
        ::setenv("QT_QPA_PLATFORM", state->qpaPlatform->c_str(), 1);
    else
        ::unsetenv("QT_QPA_PLATFORM");
    std::fflush(nullptr);
    ::execv("/proc/self/exe", state->argv);
    // Only when the program cannot be started again: the line is the answer.
}

void whileStarting(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (saysConnectFailed(text))
        state->connectFailed = true;
    if (type != QtFatalMsg) {
        state->held.push_back({type, context.category ? context.category : "", text});
        return;
    }
    if (!state->connectFailed) { // some other failure: Qt's own words, and its end
        passOnHeld();
        state->previous(type, context, text);
        return;
    }
    if (!state->secondStart)
        startAgain();
    endWithTheLine();
}

} // namespace

QtStartGuard::QtStartGuard(char** argv, std::string failureLine, const char* qpaPlatform)
{
    state = new GuardState;
    state->argv = argv;
    state->failureLine = std::move(failureLine);
    if (qpaPlatform)
        state->qpaPlatform = qpaPlatform;
    state->secondStart = std::getenv(kStartedAgain) != nullptr;
    // Programs this one starts later are not second starts.
    ::unsetenv(kStartedAgain);
    state->previous = qInstallMessageHandler(whileStarting);
}

QtStartGuard::~QtStartGuard()
{
    started();
    delete state;
    state = nullptr;
}

void QtStartGuard::started()
{
    if (!state || !state->previous)
        return;
    qInstallMessageHandler(state->previous);
    passOnHeld();
    state->previous = nullptr;
}

} // namespace app
