#pragma once
#include "ByteScan.h"
#include "Matcher.h"
#include "Pattern.h"
#include "lines/BlockCache.h"
#include "lines/ListSnapshot.h"
#include "platform/Encoding.h"
#include "platform/FileAccess.h"
#include "terminal/Escapes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace search {

class WordScan;

// A stretch to search: from a line start (with its line number) up to a line start or the end.
struct SearchRange {
    std::int64_t from = 0;
    std::int64_t line = 0;
    std::int64_t to = 0;
};

// The file the worker reads: the one the list holds open, so a rotated or deleted log is
// searched as it was listed (the path when the list holds none yet). Null when it is not the
// snapshot's file.
std::shared_ptr<const platform::ReadOnlyFile> openForSearch(const lines::ListSnapshot& snapshot);

// One search over ranges of the listed file, run on whatever thread calls run(). It reads the
// listed bytes in bounded blocks that end at a line end, each 64 KiB block checked against its
// digest, matches each line's shown part (the first kShownBytes, as the list shows it), and
// reports matching line numbers block by block. With escapes hidden, lines are matched without
// their escape sequences, as the list shows them. Where listed bytes are gone it reads the lines
// one by one as the list does, so a line the list shows as gone is matched as the gone mark.
// A range ends at the end of the list or where another range starts.
class FileSearch {
public:
    static constexpr std::size_t kBlock = 1024 * 1024;
    static constexpr std::size_t kShownBytes = 16 * 1024;
    // Lines read one by one before a report, where listed bytes are gone.
    static constexpr std::int64_t kLinesByLine = 4096;

    struct Progress {
        int range = 0;
        std::int64_t reachedOffset = 0; // every line before it has been searched
        std::int64_t reachedLine = 0;
        std::vector<std::int64_t> lines; // matches found since the last report, ascending
        std::vector<int> rules;          // searching for several rules: the first each line matches
        bool bytesMoved = false;     // listed bytes were found changed or missing in the file
        std::uint64_t goneFound = 0; // blocks this search was the first to find gone, so far
    };
    struct Outcome {
        bool complete = false; // every range was searched to its end
        QString error;         // why it stopped early, unless cancelled
        // Where the last line of the list starts (the end if it is complete), to go on from
        // when bytes are appended.
        std::int64_t tailOffset = 0;
        std::int64_t tailLine = 0;
    };

    // block: how many bytes are read at a time (tests make it small).
    FileSearch(Pattern pattern, lines::ListSnapshot snapshot, std::vector<SearchRange> ranges,
               std::size_t block = kBlock, terminal::Escapes escapes = terminal::Escapes::Hidden);
    // Searches for several rules in one pass, for the lines each colours: a line found is
    // reported with the first rule that matches it (Progress::rules). Every rule must be usable.
    FileSearch(const std::vector<Pattern>& rules, lines::ListSnapshot snapshot, std::vector<SearchRange> ranges,
               std::size_t block = kBlock, terminal::Escapes escapes = terminal::Escapes::Hidden);
    // Out of line, where WordScan is known; not copied, as it owns the rules' scan.
    ~FileSearch();
    FileSearch(const FileSearch&) = delete;
    FileSearch& operator=(const FileSearch&) = delete;

    // Searches; report is called after each block. Stops between blocks once cancel is set.
    Outcome run(const std::atomic<bool>& cancel, const std::function<void(Progress&&)>& report);

    // Matches the lines of one block and adds the numbers of those that match to out.
    // data holds whole lines; the last one may lack its LF only when openEnd says it is the
    // open last line. Returns the number of LFs in the block.
    std::int64_t scanLines(const char* data, std::size_t size, std::int64_t firstLine, platform::Encoding encoding,
                           bool openEnd, std::vector<std::int64_t>& out);

private:
    struct Readers {
        lines::ListedBytes::Reader bytes;
        lines::BlockCache lines; // for the lines read one by one
    };
    platform::Encoding encodingAt(std::int64_t offset) const;
    std::optional<ByteScan>& scanFor(platform::Encoding encoding);
    bool lineMatches(const char* data, std::size_t size, platform::Encoding encoding, bool openEnd) const;
    // lineMatches for a line that holds an ESC, while escapes are hidden: an ASCII line is
    // scanned without its escapes, as bytes, before any decoding.
    bool colouredLineMatches(const char* data, std::size_t size, platform::Encoding encoding, bool openEnd);
    // The number of the line at which range ends.
    std::int64_t endLine(const SearchRange& range) const;
    // Matches lines from line on one by one, as the list reads them, up to a checkpoint past
    // the bytes found gone, or toLine, or a bounded number of lines; moves line on. Returns
    // whether it reached such a checkpoint, whose offset at then is.
    bool scanByLine(Readers& readers, std::int64_t& line, std::int64_t toLine, std::int64_t& at, Progress& out);
    // scanLines, or with several rules the rules' scan; adds to the progress what it finds.
    std::int64_t scanBlock(const char* data, std::size_t size, std::int64_t firstLine, platform::Encoding encoding,
                           bool openEnd, Progress& out);
    std::int64_t scanRange(Readers& readers, const SearchRange& range, int index, const std::atomic<bool>& cancel,
                           const std::function<void(Progress&&)>& report);

    Matcher matcher_;
    lines::ListSnapshot snapshot_;
    std::vector<SearchRange> ranges_;
    std::size_t block_;
    terminal::Escapes escapes_;
    std::optional<ByteScan> utf8Scan_;
    std::optional<ByteScan> ansiScan_;
    // The same scans, for one coloured line at a time, and that line without its escapes.
    std::optional<ByteScan> utf8LineScan_;
    std::optional<ByteScan> ansiLineScan_;
    std::optional<ByteScan> utf16Scan_; // for a listing of UTF-16 text
    std::string stripped_;
    // Searching for several rules: the scan of them all, and their matchers for lines read one by one.
    std::unique_ptr<WordScan> rules_;
    std::vector<Matcher> ruleMatchers_;
};

} // namespace search
