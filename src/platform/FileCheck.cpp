#include "FileCheck.h"

#include <QMimeData>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QString whyNotARegularFile(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("it is a folder");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("it is not a regular file");
    // Opened, not only looked at: permissions, and for root nothing, say whether it can be read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return {};
}

namespace {

// The file a local URL names, as bytes: its path's percent escapes stand for bytes, which
// need not be UTF-8 (QUrl::toLocalFile would turn those into U+FFFD).
std::string localFileBytes(const QUrl& url)
{
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    const QString host = url.host();
    if (host.isEmpty() || host.compare("localhost", Qt::CaseInsensitive) == 0)
        return path.toStdString();
    return "//" + host.toStdString() + path.toStdString(); // as toLocalFile gives it
}

} // namespace

std::vector<std::string> regularFiles(const QMimeData* data)
{
    std::vector<std::string> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const std::string path = localFileBytes(url);
        if (whyNotARegularFile(path).isEmpty())
            files.push_back(path);
    }
    return files;
}

} // namespace platform
