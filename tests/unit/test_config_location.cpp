#include "settings/ConfigLocation.h"

#include <QDir>
#include <gtest/gtest.h>

#include "TestFiles.h"

namespace {

// A program run from where it was installed keeps its settings in the user's folder, however
// writable its own folder is (root may write to /usr/bin); a portable copy keeps them beside it.
TEST(ConfigLocation, InstalledProgramFolderIsTheBinOfAPrefixWithTheDesktopEntry)
{
    TestFolder folder;
    const QString root = QString::fromStdString(folder.path(""));
    QDir().mkpath(root + "usr/bin");
    QDir().mkpath(root + "usr/share/applications");
    QDir().mkpath(root + "portable/bin");
    QDir().mkpath(root + "tools/share/applications");
    folder.write("usr/share/applications/skarvel.desktop", "[Desktop Entry]\n");
    folder.write("tools/share/applications/skarvel.desktop", "[Desktop Entry]\n");
    EXPECT_TRUE(settings::isInstalledProgramFolder(folder.path("usr/bin")));
    EXPECT_FALSE(settings::isInstalledProgramFolder(folder.path("portable/bin"))); // no entry beside
    EXPECT_FALSE(settings::isInstalledProgramFolder(folder.path("tools")));        // not a bin folder
    EXPECT_FALSE(settings::isInstalledProgramFolder(folder.path("usr/share")));
    EXPECT_FALSE(settings::isInstalledProgramFolder("/bin"));
}

} // namespace
