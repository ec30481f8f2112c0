/*
 * Decides where the settings file lives and what a relative log path stored in it means. The
 * location depends on the executable's folder: the test for an installed program comes first and
 * rules out that folder even when it is writable.
 */
#include "ConfigLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

namespace settings {

std::string configFilePath()
{
    const QByteArray exeDir = QFile::encodeName(QCoreApplication::applicationDirPath());
    const std::string beside = exeDir.toStdString() + "/Skarvel.conf";
    struct stat st {};
    // lstat does not follow links, so a symlink counts as present even if its target is gone.
    if (!isInstalledProgramFolder(exeDir.toStdString()) &&
        (::lstat(beside.c_str(), &st) == 0 || ::access(exeDir.constData(), W_OK) == 0))
        return beside;
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(dir);
    return QFile::encodeName(dir).toStdString() + "/Skarvel.conf";
}

bool isInstalledProgramFolder(const std::string& exeDir)
{
    constexpr char kBin[] = "/bin";
    // sizeof counts the terminating NUL, so at least one character must precede "/bin": "/usr/bin"
    // gives the prefix "/usr", while "/bin" alone is refused.
    if (exeDir.size() < sizeof kBin || exeDir.compare(exeDir.size() - (sizeof kBin - 1), std::string::npos, kBin) != 0)
        return false;
    const std::string prefix = exeDir.substr(0, exeDir.size() - (sizeof kBin - 1));
    struct stat st {};
    return ::stat((prefix + "/share/applications/skarvel.desktop").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string resolveTarget(const std::string& configPath, const std::string& target)
{
    if (target.empty() || target.front() == '/')
        return target;
    const auto slash = configPath.rfind('/');
    if (slash == std::string::npos)
        return target;
    return configPath.substr(0, slash + 1) + target;
}

} // namespace settings
