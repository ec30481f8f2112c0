#include "Preferences.h"

#include "platform/FileAccess.h"
#include "platform/PlatformError.h"
#include "platform/ReplaceFile.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace settings {

namespace {

std::string directoryOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool validUtf8(const std::string& text)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString decoded = decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return !decoder.hasError();
}

QString displayPath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

} // namespace

std::string Preferences::pathBeside(const std::string& configPath)
{
    return directoryOf(configPath) + "/Skarvel.prefs";
}

bool Preferences::validKey(const std::string& key)
{
    if (key.empty())
        return false;
    for (char c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_'))
            return false;
    return true;
}

int Preferences::parse(const std::string& text, Entries& entries)
{
    entries.clear();
    if (text.find('\0') != std::string::npos || !validUtf8(text))
        return 1;
    int number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        ++number;
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#')
            continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos || !validKey(line.substr(0, equals)))
            return number;
        std::string value;
        for (std::size_t i = equals + 1; i < line.size(); ++i) {
            if (line[i] != '\\') {
                value += line[i];
                continue;
            }
            if (++i >= line.size())
                return number;
            const char e = line[i];
            if (e == '\\')
                value += '\\';
            else if (e == 'n')
                value += '\n';
            else if (e == 'r')
                value += '\r';
            else
                return number;
        }
        const std::string key = line.substr(0, equals);
        bool replaced = false;
        for (auto& [k, v] : entries)
            if (k == key) {
                v = value; // the last one counts
                replaced = true;
            }
        if (!replaced)
            entries.emplace_back(key, value);
    }
    return 0;
}

std::string Preferences::format(const Entries& entries)
{
    std::string text = "# Skarvel preferences\n";
    for (const auto& [key, value] : entries) {
        text += key + '=';
        for (char c : value) {
            if (c == '\\')
                text += "\\\\";
            else if (c == '\n')
                text += "\\n";
            else if (c == '\r')
                text += "\\r";
            else
                text += c;
        }
        text += '\n';
    }
    return text;
}

QString Preferences::load()
{
    entries_.clear();
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0 && errno == ENOENT)
        return {};
    const QString fallback = QStringLiteral("; the default preferences are used.");
    if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return QStringLiteral("The preferences file %1 is not a file").arg(displayPath(path_)) + fallback;
    if (const int err = platform::injectedOpenError(path_))
        return QStringLiteral("The preferences file %1 cannot be read (%2)").arg(displayPath(path_), std::strerror(err)) +
               fallback;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return QStringLiteral("The preferences file %1 cannot be read (%2)").arg(displayPath(path_), std::strerror(errno)) +
               fallback;
    std::string text;
    char buffer[65536];
    ssize_t n = 0;
    int err = 0;
    while (text.size() <= kMaxFileBytes) {
        n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            err = errno;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (err)
        return QStringLiteral("The preferences file %1 cannot be read (%2)").arg(displayPath(path_), std::strerror(err)) +
               fallback;
    if (text.size() > kMaxFileBytes)
        return QStringLiteral("The preferences file %1 is too large").arg(displayPath(path_)) + fallback;
    Entries entries;
    if (const int line = parse(text, entries))
        return QStringLiteral("The preferences file %1 is damaged at line %2").arg(displayPath(path_)).arg(line) + fallback;
    entries_ = std::move(entries);
    return {};
}

std::string Preferences::value(const std::string& key, const std::string& fallback) const
{
    for (const auto& [k, v] : entries_)
        if (k == key)
            return v;
    return fallback;
}

bool Preferences::flag(const std::string& key, bool fallback) const
{
    const std::string v = value(key);
    if (v == "true")
        return true;
    if (v == "false")
        return false;
    return fallback;
}

void Preferences::set(const std::string& key, const std::string& value)
{
    for (auto& [k, v] : entries_)
        if (k == key) {
            v = value;
            return;
        }
    entries_.emplace_back(key, value);
}

void Preferences::remove(const std::string& key)
{
    std::erase_if(entries_, [&](const auto& entry) { return entry.first == key; });
}

void Preferences::removeStartingWith(const std::string& prefix)
{
    std::erase_if(entries_, [&](const auto& entry) { return entry.first.starts_with(prefix); });
}

void Preferences::save() const
{
    const std::string text = format(entries_);
    if (const int err = platform::injectedOpenError(path_))
        platform::throwSystemError("Cannot write file", path_, err);

    if (::access(path_.c_str(), F_OK) == 0 && ::access(path_.c_str(), W_OK) != 0)
        platform::throwSystemError("Cannot write file", path_, errno);
    platform::replaceFileContents(path_, text);
}

} // namespace settings
