#include "ConfigFile.h"

#include "platform/FileAccess.h"
#include "platform/IntParse.h"
#include "platform/MessageBox.h"
#include "platform/PlatformError.h"

#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace settings {

namespace {

constexpr char kEndOfText = 0x1A;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// One line as the reader sees it: CRs dropped, and cut at a byte 1A, which also ends the file.
bool readLine(std::FILE* file, std::string& line, bool& endOfText)
{
    line.clear();
    int c;
    bool any = false;
    while ((c = std::getc(file)) != EOF) {
        any = true;
        if (c == '\n')
            return true;
        if (c == kEndOfText) {
            endOfText = true;
            return true;
        }
        if (c != '\r')
            line.push_back(static_cast<char>(c));
    }
    return any;
}

void writeAll(int fd, const std::string& text, const std::string& path)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            platform::throwSystemError("Cannot write file", path, errno);
        }
        done += static_cast<std::size_t>(n);
    }
}

// Writes text over the file open as fd from its start, and closes fd; used where the file cannot
// be replaced by a new one. A crash midway leaves it half-written.
void writeInPlace(int fd, const std::string& text, const std::string& path)
{
    try {
        if (::ftruncate(fd, 0) != 0)
            platform::throwSystemError("Cannot write file", path, errno);
        writeAll(fd, text, path);
        if (::fsync(fd) != 0)
            platform::throwSystemError("Cannot write file", path, errno);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

std::string directoryOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

std::optional<std::string> ExtractValue(const std::string& key, const std::string& head, const std::string& line,
                                        std::size_t equals)
{
    if (head != key)
        return std::nullopt;
    return line.substr(equals + 1);
}

std::string FindConfigValue(const std::string& path, const std::string& key)
{
    if (!platform::fileExists(path))
        return {};
    if (const int err = platform::injectedOpenError(path))
        platform::throwSystemError("Cannot open file", path, err);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        platform::throwSystemError("Cannot open file", path, errno);
    std::string line;
    bool endOfText = false;
    while (!endOfText && readLine(file.get(), line, endOfText)) {
        if (line == "EOF!")
            break;
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        if (auto value = ExtractValue(key, line.substr(0, equals), line, equals))
            return *value;
    }
    if (std::ferror(file.get()))
        platform::throwSystemError("Cannot read file", path, errno);
    return {};
}

void LoadConfig(const std::string& path, Settings& settings)
{
    if (!platform::fileExists(path))
        return;
    settings.TargetLog = FindConfigValue(path, "TargetLog");
    // Only the low 32 bits of the parsed value are kept.
    settings.CheckingSpeed = static_cast<std::int32_t>(platform::strToInt64Def(FindConfigValue(path, "CheckingSpeed"), 300));
    settings.UpdatingSpeed = static_cast<std::int32_t>(platform::strToInt64Def(FindConfigValue(path, "UpdatingSpeed"), 300));
    const std::string encoding = FindConfigValue(path, "Encoding");
    if (encoding == "UTF-8")
        settings.encoding = textlist::Encoding::Utf8;
    else if (encoding == "ANSI")
        settings.encoding = textlist::Encoding::Ansi;
}

std::string configText(const Settings& settings)
{
    std::string text;
    const auto line = [&text](const std::string& s) { text += s + "\r\n"; };
    line("//Morvath configuration file");
    line(" ");
    line("//[ S E T T I N G S ]");
    line("TargetLog=" + settings.TargetLog);
    line("CheckingSpeed=" + std::to_string(settings.CheckingSpeed));
    line("UpdatingSpeed=" + std::to_string(settings.UpdatingSpeed));
    line(settings.encoding == textlist::Encoding::Ansi ? "Encoding=ANSI" : "Encoding=UTF-8");
    return text;
}

bool CreateConfigFile(const std::string& path)
{
    if (!platform::fileExists(path)) {
        const int fd = platform::injectedOpenError(path) ? -1 : ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
        if (!platform::fileExists(path)) {
            // The create call's result as an unsigned 32-bit number: all bits set for failure.
            const auto result = static_cast<std::uint32_t>(fd);
            platform::showMessageBox(nullptr, QString("Error %1").arg(result), "Info");
            return false;
        }
    }
    return true;
}

bool SaveConfig(const std::string& path, const Settings& settings)
{
    if (!platform::fileExists(path))
        CreateConfigFile(path);
    if (!platform::fileExists(path))
        return true;

    // The existing file must be writable, exactly as if it were written in place.
    if (const int err = platform::injectedOpenError(path))
        platform::throwSystemError("Cannot write file", path, err);
    const int check = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (check < 0)
        platform::throwSystemError("Cannot write file", path, errno);

    // Replace the file a link points to, not the link.
    std::string target = path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    struct stat old {};
    const bool known = ::fstat(check, &old) == 0;
    const mode_t mode = known ? (old.st_mode & 07777) : 0644;
    const std::string text = configText(settings);

    std::string temp = directoryOf(target) + "/.Skarvel.conf.XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        // No new file can be made in that folder (the file itself is writable): write in place.
        writeInPlace(check, text, path);
        return true;
    }
    // The new file must belong to whoever owned the old one (a save as root must not take a
    // user's settings away from them). Where it cannot be given to them, write in place.
    struct stat made {};
    if (known && ::fstat(fd, &made) == 0 && (made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        ::close(fd);
        ::unlink(temp.c_str());
        writeInPlace(check, text, path);
        return true;
    }
    ::close(check);
    try {
        writeAll(fd, text, path);
        if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
            platform::throwSystemError("Cannot write file", path, errno);
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    ::close(fd);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        platform::throwSystemError("Cannot write file", path, err);
    }
    return true;
}

} // namespace settings
