#pragma once
#include <QString>
#include <string>
#include <utility>
#include <vector>

namespace settings {

// The per-user preferences (find options now; recent files, view options and highlight rules
// later), kept in their own file beside Skarvel.conf, never in it. The file is UTF-8 text, one
// "key=value" a line; blank lines and lines starting with '#' are skipped; in values a
// backslash escapes a backslash (\\), a line feed (\n) and a carriage return (\r).
// Keys nobody here knows are kept as they were read, so an older Skarvel keeps a newer one's.
class Preferences {
public:
    using Entries = std::vector<std::pair<std::string, std::string>>;
    static constexpr std::size_t kMaxFileBytes = 1024 * 1024;

    explicit Preferences(std::string path) : path_(std::move(path)) {}
    // The preferences file that belongs with the settings file at configPath.
    static std::string pathBeside(const std::string& configPath);
    const std::string& path() const { return path_; }

    // Reads the file. No file: the defaults, silently. A file that cannot be read or is damaged
    // (not text, a line that is no "key=value", larger than kMaxFileBytes): the defaults, and
    // the returned message says so in one sentence; otherwise it is empty.
    QString load();

    std::string value(const std::string& key, const std::string& fallback = {}) const;
    bool flag(const std::string& key, bool fallback) const;
    void set(const std::string& key, const std::string& value);
    void setFlag(const std::string& key, bool on) { set(key, on ? "true" : "false"); }
    void remove(const std::string& key);
    // Drops every entry whose key starts with prefix (a list stored one entry an item).
    void removeStartingWith(const std::string& prefix);

    // Writes the file through a temporary file beside it that then replaces it, keeping its
    // mode, owner and group; where the owner cannot be kept or no file can be made in the
    // folder, it is written in place. Throws PlatformError when it cannot be written at all.
    void save() const;

    // The text of a file, and back; parse gives the line number of the first damage, or 0.
    static int parse(const std::string& text, Entries& entries);
    static std::string format(const Entries& entries);
    // A key is letters, digits, '.', '-' and '_'.
    static bool validKey(const std::string& key);

private:
    std::string path_;
    Entries entries_;
};

} // namespace settings
