#include "RecentFiles.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstring>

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

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// How a path is kept in the file.
std::string toStored(const std::string& path)
{
    // A UTF-8 path as it is, as earlier versions kept every path; one that could be taken for a
    // file URL is escaped too.
    if (validUtf8(path) && !startsWithFileUrl(path))
        return path;
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = kFileUrl;
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
            (c != '\0' && std::strchr("/-._~", c))) {
            url += c;
        } else {
            url += '%';
            url += kHex[b >> 4];
            url += kHex[b & 0xF];
        }
    }
    return url;
}

// The path a kept value names; empty for a file URL with a broken escape.
std::string fromStored(const std::string& value)
{
    if (!startsWithFileUrl(value))
        return value;
    std::string path;
    for (std::size_t i = sizeof kFileUrl - 1; i < value.size(); ++i) {
        if (value[i] != '%') {
            path += value[i];
            continue;
        }
        const int high = i + 2 < value.size() ? hexDigit(value[i + 1]) : -1;
        const int low = high < 0 ? -1 : hexDigit(value[i + 2]);
        if (low < 0)
            return {};
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return path;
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
