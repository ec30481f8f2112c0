#include "CommandLine.h"
#include "QtStartGuard.h"
#include "about/FmAbout.h"
#include "core/FmSkarvel.h"
#include "platform/DisplayProbe.h"
#include "desktop/ErrorGuard.h"
#include "platform/InputSpool.h"
#include "platform/PlatformError.h"
#include "settings/ConfigLocation.h"

#include <QApplication>
#include <QIcon>
#include <clocale>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    // --help and --version answer without any display.
    const app::CommandLine command = app::readCommandLine(argc, argv);
    if (command.action != app::CommandLine::Action::Run) {
        const bool failed = command.action == app::CommandLine::Action::Error;
        std::fputs(command.output.toLocal8Bit().constData(), failed ? stderr : stdout);
        return failed ? 2 : 0;
    }
    // Qt aborts when its platform cannot connect: find one that can, or say plainly there is none.
    const platform::DisplayEnvironment environment = platform::DisplayEnvironment::current();
    const platform::DisplayChoice display = platform::chooseDisplay(environment);
    if (!display.failure.empty()) {
        std::fprintf(stderr, "%s\n", display.failure.c_str());
        return 1;
    }
    const char* userPlatform = std::getenv("QT_QPA_PLATFORM");
    app::QtStartGuard guard(argv, platform::lostDisplayLine(environment, display.platform), userPlatform);
    if (!display.platform.empty())
        ::setenv("QT_QPA_PLATFORM", display.platform.c_str(), 1);

    // Qt gets no arguments: only the ones read above change what the program does.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    guard.started();
    QApplication::setApplicationName("Skarvel");
    QApplication::setDesktopFileName("skarvel");
    QApplication::setWindowIcon(QIcon::fromTheme("skarvel", QIcon(":/icons/skarvel.svg")));
    // Standard input is read from now on, while the window starts: its writer is not held up.
    std::unique_ptr<platform::InputSpool> input;
    std::string inputFailure;
    if (command.readInput) {
        try {
            input = platform::InputSpool::standardInput();
        } catch (const std::exception& e) {
            inputFailure = e.what();
        }
    }

    TFmSkarvel FmSkarvel(settings::configFilePath());
    TFmAbout FmAbout;
    FmSkarvel.setAboutWindow(&FmAbout);
    FmSkarvel.setStartFiles(command.files); // opened once the window shows
    FmSkarvel.show();
    if (!FmSkarvel.isVisible()) // closed while its first listings ran
        return 0;
    if (input || !inputFailure.empty())
        desktop::guarded(&FmSkarvel, [&] {
            if (!input)
                throw platform::PlatformError(inputFailure);
            FmSkarvel.openInput(std::move(input));
        });
    return QApplication::exec();
}
