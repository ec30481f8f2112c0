/*
 * Reads and writes a small text file of key=value lines. Loading looks up one key at a time, and
 * each lookup opens the file and scans it from the top, so the order of keys does not matter and
 * the first match wins. Saving builds the whole text in memory, makes sure the file exists and can
 * be opened for writing, then hands the text over to replace the contents. Unusable files raise an
 * exception, while a failed creation goes to the report callback.
 */
#include "ConfigFile.h"

#include "platform/FileAccess.h"
#include "platform/IntParse.h"
#include "platform/PlatformError.h"
#include "platform/ReplaceFile.h"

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
    // Returns false only when the file ends before another byte. A last line without LF still
    // counts, and so does text before a 1A, which the caller examines before its loop stops.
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

} // namespace

std::optional<std::string> ExtractValue(const std::string& key, const std::string& head, const std::string& line,
                                        std::size_t equals)
{
    // No trimming or case folding: "CheckingSpeed =5" has the head "CheckingSpeed " and does not
    // match.
    if (head != key)
        return std::nullopt;
    // Later "=" signs belong to the value: "TargetLog=a=b" gives "a=b". With nothing after the
    // sign the result is an empty string, not nullopt, so the search ends there.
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
    // getc returns EOF for a read error too, so without this test a failed read would pass for a
    // missing key.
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
    // Other text, or no such key, leaves the caller's encoding as it was.
    const std::string encoding = FindConfigValue(path, "Encoding");
    if (encoding == "UTF-8")
        settings.encoding = platform::Encoding::Utf8;
    else if (encoding == "ANSI")
        settings.encoding = platform::Encoding::Ansi;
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
    // An encoding other than Ansi is written as UTF-8, so a UTF-16 choice comes back as Utf8.
    line(settings.encoding == platform::Encoding::Ansi ? "Encoding=ANSI" : "Encoding=UTF-8");
    return text;
}

bool CreateConfigFile(const std::string& path, const Report& report)
{
    if (!platform::fileExists(path)) {
        // O_EXCL keeps a file that another process makes in the meantime from being opened here.
        // The open then fails, but the second existence test still counts that as success.
        const int fd = platform::injectedOpenError(path) ? -1 : ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
        if (!platform::fileExists(path)) {
            // The create call's result as an unsigned 32-bit number: all bits set for failure.
            const auto result = static_cast<std::uint32_t>(fd);
            report(QString("Error %1").arg(result), "Info");
            return false;
        }
    }
    return true;
}

bool SaveConfig(const std::string& path, const Settings& settings, const Report& report)
{
    if (!platform::fileExists(path))
        CreateConfigFile(path, report);
    if (!platform::fileExists(path))
        return true;

    // The existing file must be writable, exactly as if it were written in place.
    if (const int err = platform::injectedOpenError(path))
        platform::throwSystemError("Cannot write file", path, err);
    // Opened without O_TRUNC, so the check leaves the old contents alone. It is needed because
    // replacing a file by renaming asks for write permission on the folder, not on the file.
    const int check = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (check < 0)
        platform::throwSystemError("Cannot write file", path, errno);
    ::close(check);
    platform::replaceFileContents(path, configText(settings));
    return true;
}

} // namespace settings
