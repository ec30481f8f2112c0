#pragma once
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// Standard input (or another readable descriptor) kept in a spool file as it arrives, so that
// the list reads it as it reads any log. The spool never has a name in a folder: it is made
// with O_TMPFILE (where the file system lacks it, with a name removed right after it is
// made), so the system frees it when its last descriptor closes, however the program ends.
// It is read through path(). A reader thread of its own copies the input in writes of up to
// kWriteBytes, so a fast writer is never held up by a busy window.
class InputSpool : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kWriteBytes = 1 << 20;

    // Takes input over (it is closed when the copying stops, so its writer sees the reader
    // gone) and makes the spool in the first of folders where that succeeds. Throws
    // PlatformError, naming the folders and the reason, when none will do.
    InputSpool(int input, const std::vector<std::string>& folders);
    // Standard input, spooled in spoolFolders(). Descriptor 0 then reads /dev/null, so that
    // no program started later holds the pipe open.
    static std::unique_ptr<InputSpool> standardInput();
    // Where a spool is made: $XDG_RUNTIME_DIR when set, then the temporary folder.
    static std::vector<std::string> spoolFolders();
    // Stops the copying and closes the input and the spool.
    ~InputSpool() override;
    InputSpool(const InputSpool&) = delete;
    InputSpool& operator=(const InputSpool&) = delete;

    // The spool as a path that opens it (/proc/self/fd/N) for as long as this object lives.
    const std::string& path() const { return path_; }
    // Bytes written to the spool so far.
    std::int64_t size() const { return size_.load(std::memory_order_acquire); }
    // The input has ended (its writer closed it) or could not be read or kept further;
    // size() is final then.
    bool ended() const { return ended_.load(std::memory_order_acquire); }
    // Why the copying stopped before the input's end; empty while it runs and after an end.
    const std::string& failure() const;

signals:
    // Emitted from the reader thread once ended() has become true.
    void finished();

private:
    void copy();
    // Stops on a failure with what failed and the system's reason.
    void fail(const std::string& what, int err);

    int input_ = -1;
    int spool_ = -1;
    int wake_ = -1; // an eventfd that tells the reader to stop
    std::string path_;
    std::string folder_;
    std::atomic<std::int64_t> size_{0};
    std::atomic<bool> ended_{false};
    std::string failure_; // written by the reader before ended_
    std::thread reader_;
};

} // namespace platform
