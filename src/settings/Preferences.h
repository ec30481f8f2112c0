#pragma once
#include "PrefsText.h"

#include <QString>
#include <string>
#include <utility>
#include <vector>

namespace settings {

// The per-user preferences (find options, recent files, view options, highlight rules), kept
// in their own file beside Skarvel.conf, never in it, in the form PrefsText reads. Nothing in
// the file is lost by a save: keys nobody here knows, comments and lines that cannot be read
// are kept as they were, so an older Skarvel keeps a newer one's and a slip of the hand costs
// one line. Several windows share the file: each writes only the keys it changed.
class Preferences {
public:
    using Entries = PrefsText::Entries;
    // What is read of a larger file: the rest is kept, unread.
    static constexpr std::size_t kMaxFileBytes = 1024 * 1024;
    // A file larger than this is no preferences file and is not rewritten.
    static constexpr std::size_t kMaxKeptBytes = 64 * 1024 * 1024;

    explicit Preferences(std::string path) : path_(std::move(path)) {}
    // The preferences file that belongs with the settings file at configPath.
    static std::string pathBeside(const std::string& configPath);
    const std::string& path() const { return path_; }
    // Where a damaged file is copied before it is written over.
    std::string backupPath() const { return path_ + ".bak"; }

    // Reads the file. No file: the defaults, silently. A file that cannot be read: the defaults,
    // and the returned message says so in one sentence. A damaged one (lines that cannot be
    // read, larger than kMaxFileBytes): what can be read, and the message names the damage;
    // otherwise the message is empty.
    QString load();

    std::string value(const std::string& key, const std::string& fallback = {}) const;
    bool flag(const std::string& key, bool fallback) const;
    void set(const std::string& key, const std::string& value);
    void setFlag(const std::string& key, bool on) { set(key, on ? "true" : "false"); }
    void remove(const std::string& key);
    // Drops every entry whose key starts with prefix (a list stored one entry an item).
    void removeStartingWith(const std::string& prefix);

    // Reads the file again, with the changes not yet saved applied, so that a list changed next
    // (the recent files) starts from what other windows wrote. Where the file cannot be read,
    // the values stay as they are.
    void refresh();

    // Writes the changes made since the last load or save into the file as it is now, under an
    // advisory lock, so that what another window wrote meanwhile stays; afterwards the values
    // are those of the file written. A damaged file is first copied to backupPath(). The file
    // is written through a temporary file beside it that then replaces it, keeping its mode,
    // owner and group; where the owner cannot be kept or no file can be made in the folder, it
    // is written in place. Throws PlatformError when it cannot be read or written.
    void save();

private:
    struct Change {
        enum class Kind { Set, Remove, RemovePrefix } kind;
        std::string key; // or prefix
        std::string value;
    };

    void applyChanges(PrefsText& file) const;

    std::string path_;
    Entries entries_;
    std::vector<Change> changes_;
};

} // namespace settings
