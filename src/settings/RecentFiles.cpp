#include "RecentFiles.h"

#include <QByteArray>
#include <QStringDecoder>
#include <algorithm>
#include <cctype>

namespace settings {

namespace {

std::string keyOf(int index)
{
    return "recent." + std::to_string(index + 1);
}

constexpr char kFileUrl[] = "file://";

bool keepable(const std::string& path)
{
    return !path.empty() && path.find_first_of("\r\n") == std::string::npos;
}

bool validUtf8(const std::string& text)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString decoded = decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return !decoder.hasError();
}

bool startsWithFileUrl(const std::string& text)
{
    return text.rfind(kFileUrl, 0) == 0;
}

// How a path is kept in the file.
std::string toStored(const std::string& path)
{
    // A UTF-8 path as it is, as earlier versions kept every path; one that could be taken for a
    // file URL is escaped too.
    if (validUtf8(path) && !startsWithFileUrl(path))
        return path;
    return kFileUrl + QByteArray::fromStdString(path).toPercentEncoding("/").toStdString();
}

// The path a kept value names; empty for a file URL with a broken escape.
std::string fromStored(const std::string& value)
{
    if (!startsWithFileUrl(value))
        return value;
    const std::string url = value.substr(sizeof kFileUrl - 1);
    for (std::size_t i = url.find('%'); i != std::string::npos; i = url.find('%', i + 1))
        if (i + 2 >= url.size() || !std::isxdigit(static_cast<unsigned char>(url[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(url[i + 2])))
            return {};
    return QByteArray::fromPercentEncoding(QByteArray::fromStdString(url)).toStdString();
}

} // namespace

std::vector<std::string> RecentFiles::entries() const
{
    std::vector<std::string> paths;
    for (int i = 0; i < kMax; ++i) {
        const std::string path = fromStored(prefs_.value(keyOf(i)));
        // A file edited by hand may repeat one or leave gaps: each shows once, in order.
        if (keepable(path) && std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(path);
    }
    return paths;
}

void RecentFiles::add(const std::string& path)
{
    if (!keepable(path))
        return;
    prefs_.refresh(); // with what another window opened since
    std::vector<std::string> paths = entries();
    std::erase(paths, path);
    paths.insert(paths.begin(), path);
    store(paths);
}

void RecentFiles::clear()
{
    store({});
}

void RecentFiles::store(const std::vector<std::string>& paths)
{
    for (int i = 0; i < kMax; ++i) {
        if (i < static_cast<int>(paths.size()))
            prefs_.set(keyOf(i), toStored(paths[static_cast<std::size_t>(i)]));
        else
            prefs_.remove(keyOf(i));
    }
}

} // namespace settings
