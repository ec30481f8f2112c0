#include "about/FmAbout.h"
#include "core/FmSkarvel.h"
#include "settings/ConfigLocation.h"

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int, char** argv)
{
    std::setlocale(LC_ALL, "");
    const char* platformName = std::getenv("QT_QPA_PLATFORM");
    const bool needsDisplay = !platformName || std::string(platformName).rfind("xcb", 0) == 0;
    if (needsDisplay && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "skarvel: no display found. Skarvel is a desktop program: start it in a graphical "
                             "session, or set DISPLAY to a running X server.\n");
        return 1;
    }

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
