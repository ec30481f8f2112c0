#pragma once
#include "lines/BackgroundIndex.h"
#include "lines/FileLines.h"
#include "lines/PieceListing.h"
#include "platform/Encoding.h"
#include "platform/FileAccess.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace follow {

// What is listed of one log, knowing no widgets: its lines (FileLines: the line index, the block
// digests, the file kept open, the rotated copy or kept tail they are read from once the log no
// longer holds them), the listing of appended bytes, Clear, the reports of listed bytes found
// gone, and a big stretch indexed on a worker while a part of it (its end first) is listed here.
// It tells what happened by signals; the views show it and the tools search it. A failure it
// cannot throw to a caller is told by failed(), never shown here.
class Listing : public QObject {
    Q_OBJECT
public:
    explicit Listing(QObject* parent = nullptr);
    ~Listing() override;

    // Empties the listing. During a listing it reads as empty at once (clearPending()) and is
    // emptied when the listing ends, exactly as if Clear had come after it.
    void Clear();
    bool clearPending() const { return clearPending_; }
    // Lists bytes [from, to) of the open file (see FileLines::append). Returns the offset up to
    // which bytes were read, or one of the values below.
    //
    // Up to syncBytes() of a file that reads anywhere alike (a few KiB is what a followed log
    // adds between two steps) are listed here at once. More, or a compressed log, is listed on
    // a worker with a handle of its own: it returns kOnWorker at once, the lines arrive in
    // pieces (listingProgressed() after each), and when the last is taken in the listing ends
    // as a listing here does (appended(), appendFinished()), taken told first where it ended.
    // Meanwhile isListing() holds. Another listing of the same file waits for it: it returns
    // kWaits and changes nothing. One after a Clear (Open, a relisting), or of another file, or
    // cancelListing(), ends it: its taken is never told, and what it listed stays until the new
    // listing replaces it.
    //
    // A read error ends the listing: what was read before it stays listed. Here it is thrown
    // on (PlatformError), and reached, when given, tells up to where; on the worker, taken is
    // told that end with failedShort set, and failed() says why (a fault that persists, once).
    // A listing interrupted so is never left half-open: a pending Clear still happens, later
    // listings run.
    using Taken = std::function<void(std::int64_t end, bool failedShort)>;
    static constexpr std::int64_t kWaits = -1;
    static constexpr std::int64_t kOnWorker = -3;
    std::int64_t appendFrom(const platform::ReadOnlyFile& file, std::int64_t from, std::int64_t to,
                            platform::Encoding encoding, std::int64_t* reached = nullptr, Taken taken = {});
    // A listing runs on the worker: its end is not known yet.
    bool isListing() const { return job_ != nullptr; }
    void cancelListing()
    {
        ++generation_;
        cancelJob();
        cancelIndexing();
    }
    // Tells of a failure found once a listing was taken in (damaged compressed data), as one
    // found by the listing is told.
    void reportFailure(const QString& text);

    // How many bytes at most are listed on the window's thread (tests lower it).
    static constexpr std::int64_t kSyncBytes = 1024 * 1024;
    std::int64_t syncBytes() const { return syncBytes_; }
    void setSyncBytes(std::int64_t bytes) { syncBytes_ = bytes; }
    static void setDefaultSyncBytes(std::int64_t bytes) { defaultSyncBytes_ = bytes; }
    // After how long a listing on the worker shows its progress (tests shorten it).
    void setProgressAfter(int ms) { progressAfterMs_ = ms; }
    // Whether the progress of a listing or of the index is to be shown, and how far it got: at
    // of the bytes [from, to) (to is platform::kSizeNotKnown for a compressed log).
    bool showsProgress() const { return showProgress_; }
    struct Progress {
        std::int64_t from = 0;
        std::int64_t at = 0;
        std::int64_t to = 0;
    };
    const Progress& progress() const { return progress_; }

    // A new stretch of at least this many bytes, of a file that reads anywhere alike, is indexed
    // on a worker: the listing holds its last lines at once, and takes in the whole stretch when
    // the index is complete. Meanwhile it holds one part of the stretch (its end, its start, more
    // of it as asked for: see the part shown below), appended lines go on arriving at its end,
    // and line numbers are known only where they are. Tests lower the size.
    static constexpr std::int64_t kIndexOnWorkerBytes = 8 * 1024 * 1024;
    void setIndexingThreshold(std::int64_t bytes) { indexThreshold_ = bytes; }
    static void setDefaultIndexingThreshold(std::int64_t bytes) { defaultIndexThreshold_ = bytes; }
    bool isIndexing() const { return indexing_ != nullptr; }
    // How far the index has got, in bytes of the stretch [from, to) it indexes.
    std::int64_t indexedTo() const { return indexing_ ? indexing_->reached() : 0; }
    std::int64_t indexingFrom() const { return indexing_ ? indexing_->from() : 0; }
    std::int64_t indexingTo() const { return indexing_ ? indexTarget_ : 0; }
    // Where the listing is to end once indexed: the stretch's end, moved by appends (kept while
    // the index is taken in).
    std::int64_t indexTarget() const { return indexTarget_; }
    // How far, in whole percent.
    int indexedPercent() const;
    // For the searches that follow the index (see search/IndexingSearch.h): asks the worker for
    // what it has indexed from line fromLine on, and takes the last it made that holds that
    // line on. None while not indexing, or once the listing was cleared meanwhile (the index
    // then only counts).
    void askIndexedSnapshot(std::int64_t fromLine);
    std::optional<lines::ListSnapshot> takeIndexedSnapshot(std::int64_t fromLine);
    // Cleared while indexing: the index goes on only to count the lines before the Clear.
    bool indexCountsOnly() const { return indexing_ && clearedAt_ >= 0; }
    // Whether the line numbers are known (not while a part of a stretch being indexed is held,
    // other than its start).
    bool lineNumbersKnown() const { return !indexing_ || (clearedAt_ < 0 && shownFromStart_); }
    // The part of a stretch being indexed that is held starts where the stretch does.
    bool shownFromStart() const { return shownFromStart_; }

    // The part shown of a stretch being indexed (ListingIndexing.cpp): more of it before or after
    // (false when there is none to add, or it could not be read), or another part of it: its
    // start, its end, or the lines around offset. A view asks as the user scrolls past the part;
    // how many lines its screen shows sizes the parts. The part with more before it, and the
    // end, are listed on a worker (they grow with the part and with what is appended): they
    // arrive as replaced() does, and showMoreBefore() is true while they are on their way.
    // The others read at most a few MiB, here, at once.
    bool showMoreBefore();
    bool showMoreAfter();
    void showIndexedStart();
    void showIndexedEnd();
    void showIndexedAt(std::int64_t offset);
    void setScreenLines(int lines) { screenLines_ = lines; }
    // How many lines more are read at a time past either side of the part held.
    static constexpr std::int64_t kMoreLines = 2000;
    // Another part is replacing the one held (between aboutToReplace() and replaced()).
    bool isReplacing() const { return replacing_; }
    // What a view keeps in sight when another part replaces the one held: the same lines
    // shifted by some rows, the start, the end, or a given row at the top.
    enum class Sight { Shifted, Start, End, Row };
    Q_ENUM(Sight)

    // The listed lines, and reads of them (which may find listed bytes gone: see below).
    const lines::FileLines& lines() const { return lines_; }
    std::int64_t lineCount() const { return lines_.lineCount(); }
    lines::ListedLine lineText(std::int64_t line, std::size_t maxBytes) { return lines_.lineText(line, maxBytes); }
    std::optional<lines::LineSpan> span(std::int64_t line) { return lines_.span(line); }
    // Where a line starts in the file (a gone line: where the listing starts; past the last
    // line: where it ends).
    std::int64_t lineStartOffset(std::int64_t line);
    // The number in the file of a listed line (1 for the file's first line; after Clear the
    // numbering goes on from where it was).
    std::int64_t lineNumber(std::int64_t line) const { return numberBase_ + 1 + line; }

    // Some listed bytes were found rewritten or truncated in the file: what the views say of it.
    bool bytesGone() const { return lines_.bytesGone(); }
    QString goneNotice() const;
    // Tells of listed bytes found gone since the last call (by a read here, or by a search):
    // goneFound() at once, listedBytesGone() and goneLinesChanged() after the event. While a
    // rotated copy is looked for (on a worker: the lines it may hold show as gone meanwhile),
    // goneFound() and goneLinesChanged() again once the search has ended.
    void reportGoneBytes();

signals:
    // Emptied (Clear, Open, a relisting), or lines added by a listing.
    void cleared();
    void appended();
    // Right after appended() has reached all its receivers, at the end of a listing: a view
    // brings the new lines into view then, with whatever rows the others made of them.
    void appendFinished();
    // More of a stretch being indexed was added after the part held (after appended()).
    void partGrown();
    // Another part of a stretch being indexed replaces the one held: aboutToReplace() while the
    // old part is held, cleared() and appended() with the new one, then replaced().
    void aboutToReplace();
    void replaced(Sight sight, std::int64_t shift);
    // More listed bytes were found gone, now; once after the event that found the first ones;
    // and more lines show as gone than before, after that event: results over the lines may
    // no longer agree with them.
    void goneFound();
    void listedBytesGone();
    void goneLinesChanged();
    // A listing on the worker got further (a piece of it was taken in); a Clear waits for the
    // listing running.
    void listingProgressed();
    void clearDeferred();
    // A big stretch is indexed from now on, its end held (after appended()).
    void indexingStarted();
    // Indexing on the worker got further (a few times a second), or ended: the whole stretch is
    // listed then, or the part held stays.
    void indexingProgressed();
    void indexingFinished();
    // Something failed that no caller could be told of by an exception (the index's read).
    void failed(const QString& text);
    // Right after failed(), when the failure ended a listing of appended bytes (the display
    // step's): the watch tries again at its next step.
    void appendFailed();

private:
    void clearNow();
    void finishListing(std::int64_t before, std::int64_t from);

    // Listing on a worker (ListingOnWorker.cpp).
    struct Job {
        std::unique_ptr<lines::PieceListing> worker;
        std::uint64_t generation = 0;
        std::int64_t before = 0; // where the list ended when it started
        std::int64_t from = 0;
        std::int64_t to = 0;
        bool extendsShown = false; // the end of a stretch being indexed is held and grows
        Taken taken;
        QElapsedTimer clock;
    };
    std::int64_t listOnWorker(const platform::ReadOnlyFile& file, std::int64_t from, std::int64_t to,
                              platform::Encoding encoding, bool extendsShown, Taken taken);
    void takePiece(std::uint64_t generation, lines::PieceDelivery& delivery);
    void finishJob(std::int64_t end, const QString& error);
    void cancelJob();
    void tellFailure(const QString& text, bool ofAppend);

    // Indexing on a worker (ListingIndexing.cpp).
    std::int64_t indexInBackground(const platform::ReadOnlyFile& file, std::int64_t from, std::int64_t to,
                                   platform::Encoding encoding, std::int64_t* reached);
    void pollIndexing();
    void takeIndex();
    void cancelIndexing();
    void replaceShown(lines::FileLines&& shown, Sight sight, std::int64_t shift = 0);
    // The lines held first at a stretch's end; where up to kMoreBytes of whole lines after
    // from end; a part of the stretch listed anew (none on a read error).
    std::int64_t endLines() const;
    std::int64_t wholeLinesAfter(std::int64_t from) const;
    std::optional<lines::FileLines> listPart(std::int64_t start, std::int64_t stop) const;
    // A part listed anew on a worker, taken in when it is done.
    enum class PartFor { Before, End };
    void listPartOnWorker(PartFor what, std::int64_t start, std::int64_t stop);
    void takePart();

    lines::FileLines lines_;
    std::int64_t numberBase_ = 0; // lines of the file before the first listed one
    bool goneReported_ = false;
    std::uint64_t goneSeen_ = 0; // listed blocks gone when last told

    // The listing in progress on the worker, if any.
    std::unique_ptr<Job> job_;
    std::uint64_t generation_ = 0; // a listing ends when this moves
    bool clearPending_ = false;
    bool showProgress_ = false;
    static inline std::int64_t defaultSyncBytes_ = kSyncBytes;
    std::int64_t syncBytes_ = defaultSyncBytes_;
    int progressAfterMs_ = 500;
    Progress progress_;
    QString lastFailure_; // told last; cleared by a listing that ends well

    std::unique_ptr<lines::BackgroundIndex> indexing_;
    static inline std::int64_t defaultIndexThreshold_ = kIndexOnWorkerBytes;
    std::int64_t indexThreshold_ = defaultIndexThreshold_;
    platform::Encoding indexEncoding_ = platform::Encoding::Ansi;
    std::int64_t indexTarget_ = 0; // where the listing is to end: the listing's end, moved by appends
    std::int64_t clearedAt_ = -1;  // cleared while indexing at this end: the index only counts lines
    bool shownFromStart_ = false;  // the part held starts where the stretch does
    bool replacing_ = false;
    std::unique_ptr<lines::BackgroundIndex> part_; // a part being listed on a worker
    PartFor partFor_ = PartFor::Before;
    std::int64_t partStart_ = 0;
    int screenLines_ = 0;
    QTimer indexTimer_;
    QTimer copyTimer_; // while a rotated copy is looked for on a worker
    QElapsedTimer indexClock_;
};

} // namespace follow
