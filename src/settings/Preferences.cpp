/*
 * Keeps key and value strings in a text file that several running windows may rewrite. Reading
 * turns the file's bytes into a PrefsText, whose entries become the values handed out; setting and
 * removing alter those values at once and also append to a list of pending changes. Refreshing and
 * saving read the file afresh and replay that list on the new text, so changes made elsewhere
 * survive. Loading empties the list, as does a save that succeeds.
 */
#include "Preferences.h"

#include "platform/FileAccess.h"
#include "platform/FileLock.h"
#include "platform/PlatformError.h"
#include "platform/ReplaceFile.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <cstdint>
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

QString displayPath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// Reads at most limit bytes of the file into text; gives 0 or the errno of the failure.
int readFile(const std::string& path, std::size_t limit, std::string& text)
{
    text.clear();
    if (const int err = platform::injectedOpenError(path))
        return err;
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe; regular
    // files read as usual.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno;
    char buffer[65536];
    int err = 0;
    while (text.size() < limit) {
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - text.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            err = errno;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return err;
}

// The one sentence about what was read of a damaged file, and what becomes of it.
QString damageMessage(const std::string& path, const std::string& backup, const PrefsText& file)
{
    const std::vector<int>& lines = file.damagedLines();
    QString what;
    QString fate;
    if (file.partlyRead() && lines.empty()) {
        what = QStringLiteral("is larger than 1 MiB");
        fate = QStringLiteral("only its first 1 MiB is read and the rest is kept as it is");
    } else if (file.partlyRead()) {
        what = QStringLiteral("is larger than 1 MiB and damaged at line %1").arg(lines[0]);
        fate = QStringLiteral("only its first 1 MiB is read, lines that cannot be read are skipped, and all is kept "
                              "as it is");
    } else if (lines.size() == 1) {
        what = QStringLiteral("is damaged at line %1").arg(lines[0]);
        fate = QStringLiteral("that line is skipped and kept as it is");
    } else {
        what = QStringLiteral("is damaged at line %1 and %2 more lines").arg(lines[0]).arg(lines.size() - 1);
        fate = QStringLiteral("those lines are skipped and kept as they are");
    }
    // All four go in with one arg() call, so a "%2" inside a path is not taken for a place to
    // fill.
    return QStringLiteral("The preferences file %1 %2; %3, and the file is copied to %4 before it is next written.")
        .arg(displayPath(path), what, fate, displayPath(backup));
}

} // namespace

std::string Preferences::pathBeside(const std::string& configPath)
{
    return directoryOf(configPath) + "/Skarvel.prefs";
}

QString Preferences::load()
{
    entries_.clear();
    changes_.clear();
    // A missing file is a normal first start; any other failure of stat goes on to the read below.
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0 && errno == ENOENT)
        return {};
    const QString fallback = QStringLiteral("; the default preferences are used.");
    if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return QStringLiteral("The preferences file %1 is not a file").arg(displayPath(path_)) + fallback;
    std::string text;
    // One byte beyond what is read tells a larger file.
    if (const int err = readFile(path_, kMaxFileBytes + 1, text))
        return QStringLiteral("The preferences file %1 cannot be read (%2)").arg(displayPath(path_), std::strerror(err)) +
               fallback;
    const PrefsText file(text, kMaxFileBytes);
    entries_ = file.entries();
    // Taken from stat, since the read stops one byte past 1 MiB; save() refuses such a file with
    // EFBIG.
    if (static_cast<std::uint64_t>(st.st_size) > kMaxKeptBytes)
        return QStringLiteral("The preferences file %1 is larger than 64 MiB: only its first 1 MiB is read, and it is "
                              "never written over.")
            .arg(displayPath(path_));
    if (file.damagedLines().empty() && !file.partlyRead())
        return {};
    return damageMessage(path_, backupPath(), file);
}

void Preferences::refresh()
{
    std::string text;
    // A missing file counts as an empty one, which leaves just the pending changes as values. They
    // stay in changes_, so save() replays them again.
    if (const int err = readFile(path_, kMaxFileBytes + 1, text); err && err != ENOENT)
        return;
    PrefsText file(text, kMaxFileBytes);
    applyChanges(file);
    entries_ = file.entries();
}

std::string Preferences::value(const std::string& key, const std::string& fallback) const
{
    // A key stands at most once in entries_, so the first match is the value; one stored empty
    // comes back empty, not as fallback.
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
    changes_.push_back({Change::Kind::Set, key, value});
    for (auto& [k, v] : entries_)
        if (k == key) {
            v = value;
            return;
        }
    entries_.emplace_back(key, value);
}

void Preferences::remove(const std::string& key)
{
    changes_.push_back({Change::Kind::Remove, key, {}});
    std::erase_if(entries_, [&](const auto& entry) { return entry.first == key; });
}

void Preferences::removeStartingWith(const std::string& prefix)
{
    // The prefix is recorded, not the keys it matches now, so that keys another window adds
    // meanwhile go as well.
    changes_.push_back({Change::Kind::RemovePrefix, prefix, {}});
    std::erase_if(entries_, [&](const auto& entry) { return entry.first.starts_with(prefix); });
}

void Preferences::applyChanges(PrefsText& file) const
{
    // The order matters: removing the prefix "tabs." and then setting "tabs.1" leaves the new
    // "tabs.1", while the reverse would drop it.
    for (const Change& change : changes_) {
        switch (change.kind) {
        case Change::Kind::Set:
            file.set(change.key, change.value);
            break;
        case Change::Kind::Remove:
            file.remove(change.key);
            break;
        case Change::Kind::RemovePrefix:
            file.removeStartingWith(change.key);
            break;
        }
    }
}

void Preferences::save()
{
    if (const int err = platform::injectedOpenError(path_))
        platform::throwSystemError("Cannot write file", path_, err);
    // Replacing a file by renaming needs write permission on the folder alone, so without this
    // test a read-only file could be replaced.
    if (::access(path_.c_str(), F_OK) == 0 && ::access(path_.c_str(), W_OK) != 0)
        platform::throwSystemError("Cannot write file", path_, errno);

    // Read again and changed under the lock: another window may have written since the load.
    const platform::FileLock lock = platform::lockFile(path_);
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) > kMaxKeptBytes)
        platform::throwSystemError("Cannot write file", path_, EFBIG);
    std::string old;
    if (const int err = readFile(path_, kMaxKeptBytes + 1, old); err && err != ENOENT)
        platform::throwSystemError("Cannot read file", path_, err); // what cannot be read must not be lost
    // The size is tested again on the bytes read, as the file may have grown since stat.
    if (old.size() > kMaxKeptBytes)
        platform::throwSystemError("Cannot write file", path_, EFBIG);
    // old is the whole file, though just its first 1 MiB is interpreted; the rest goes along as
    // unread lines that text() writes back.
    PrefsText file(old, kMaxFileBytes);
    const bool damaged = !file.damagedLines().empty() || file.partlyRead();
    applyChanges(file);
    if (damaged) {
        // Copied before the file itself is touched, so a failure here leaves the original whole.
        // Damaged lines survive a save, so the next one copies again over this backup.
        platform::replaceFileContents(backupPath(), old);
        // The copy is as private as the file (recent paths are no one else's business).
        if (::chmod(backupPath().c_str(), st.st_mode & 0777) != 0 && errno != EPERM)
            platform::throwSystemError("Cannot write file", backupPath(), errno);
    }
    platform::replaceFileContents(path_, file.text());
    entries_ = file.entries();
    // Reached only when the write went through: after an exception the changes are still there for
    // another save.
    changes_.clear();
}

} // namespace settings
