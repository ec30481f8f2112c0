#pragma once
#include "RowMap.h"
#include "lines/BlockCache.h"
#include "lines/ListSnapshot.h"
#include "lines/ListedBytes.h"
#include "platform/FileAccess.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class ReplacingFile;
}

namespace search {

// A file a save must not replace, and why ("it is the open log").
struct RefusedFile {
    platform::FileIdentity identity;
    QString why;
};

// What a save of the shown lines writes: the listed lines (a snapshot from line 0), which of
// them are shown, and where to.
struct SaveRequest {
    lines::ListSnapshot snapshot;
    RowMap rows; // Show::All for the whole list
    std::string target;
    std::vector<RefusedFile> refused;
};

// Writes exactly the listed bytes of the shown lines, in order, each with the line end it was
// listed with (LF or CR LF; the open last line as it was listed, without one; a line longer
// than the list shows, whole), into a file that replaces the target only once it is complete.
// The bytes are read through readers of its own, every block checked against its digest; a
// line the list shows as gone is written as the gone mark with a line end (that of the line
// before it, else of the line after, else LF), in the listed text's encoding. A listing that
// starts after the file's byte order mark saves the mark first. Runs on whatever thread calls
// run().
class ShownLinesWriter {
public:
    static constexpr std::size_t kBlock = 1024 * 1024;
    // Lines written one at a time between looks at cancel.
    static constexpr std::int64_t kLinesByLine = 4096;

    struct Outcome {
        bool complete = false;   // the target holds the shown lines
        QString error;           // why it does not, unless cancelled
        std::int64_t lines = 0;  // lines written
        std::int64_t goneLines = 0; // of them, written as the gone mark
        bool bytesMoved = false; // listed bytes were found changed or missing in the file
    };

    // block: how many bytes are read at a time (tests make it small).
    explicit ShownLinesWriter(SaveRequest request, std::size_t block = kBlock);
    ~ShownLinesWriter();

    // Writes; progress is told the percent done each time it grows. Stops between blocks once
    // cancel is set, leaving the target as it was and no temporary file.
    Outcome run(const std::atomic<bool>& cancel, const std::function<void(int percent)>& progress);

    // Why target may not be written (it is one of refused: "Cannot save over …: why."), or empty.
    static QString refusal(const std::string& target, const std::vector<RefusedFile>& refused);

private:
    // Writes shown lines [from, to); false when cancelled.
    bool writeRun(std::int64_t from, std::int64_t to);
    // Lines [line, to) from offset at, where line starts, in blocks; stops early (line moved to
    // the first line not written) before bytes that are gone.
    void copyBlocks(std::int64_t& line, std::int64_t to, std::int64_t at);
    // Lines from line on one at a time, as the list reads them, up to to or a bounded number;
    // returns the offset of the line reached when that starts a checkpoint past every byte
    // found gone (blocks may go on from there), else -1.
    std::int64_t copyByLine(std::int64_t& line, std::int64_t to);
    void copyLine(std::int64_t line);
    void writeGone(std::int64_t line);
    // Listed bytes of lines: gone marks waiting for a line end are written first, with the
    // line end these bytes start with (lineEnd, if known).
    void writeListed(const char* data, std::size_t size, const std::string& lineEnd);
    void flushPending(const std::string& lineEnd);
    void reached(std::int64_t offset);
    bool cancelled() const { return cancel_->load(std::memory_order_relaxed); }

    SaveRequest request_;
    std::size_t block_;
    std::vector<char> buffer_;
    std::unique_ptr<platform::ReplacingFile> out_;
    std::optional<lines::ListedBytes::Reader> reader_;
    lines::BlockCache cache_;
    std::string lineEnd_;          // of the last listed line written
    bool lastCr_ = false;          // the last listed character written is a CR
    // The line ends and the gone mark in the listed bytes' encoding, and no line end.
    lines::LineEnds ends_;
    std::string lf_;
    std::string crlf_;
    std::string goneMark_;
    const std::string none_;
    std::int64_t pendingGone_ = 0; // gone lines before the first line end met
    Outcome outcome_;
    const std::atomic<bool>* cancel_ = nullptr;
    const std::function<void(int)>* progress_ = nullptr;
    int percent_ = -1;
};

} // namespace search
