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
    if (::lstat(beside.c_str(), &st) == 0 || ::access(exeDir.constData(), W_OK) == 0)
        return beside;
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(dir);
    return QFile::encodeName(dir).toStdString() + "/Skarvel.conf";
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
