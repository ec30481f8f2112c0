#include "about/FmAbout.h"
#include "core/FmSkarvel.h"
#include "platform/DisplayProbe.h"
#include "settings/ConfigLocation.h"

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>

int main(int, char** argv)
{
    std::setlocale(LC_ALL, "");
    // Qt aborts when its platform cannot connect: find one that can, or say plainly there is none.
    const platform::DisplayChoice display = platform::chooseDisplay(platform::DisplayEnvironment::current());
    if (!display.failure.empty()) {
        std::fprintf(stderr, "%s\n", display.failure.c_str());
        return 1;
    }
    if (!display.platform.empty())
        ::setenv("QT_QPA_PLATFORM", display.platform.c_str(), 1);

    // Arguments are not read; Qt gets none, so none of them can change what the program does.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName("Skarvel");

    TFmSkarvel FmSkarvel(settings::configFilePath());
    TFmAbout FmAbout;
    FmSkarvel.setAboutWindow(&FmAbout);
    FmSkarvel.show();
    if (!FmSkarvel.isVisible()) // closed while its first listing ran
        return 0;
    return QApplication::exec();
}
