#pragma once
#include "FileSearch.h"
#include "LatestJob.h"
#include "LineSet.h"
#include "Pattern.h"
#include "lines/FileLines.h"
#include "lines/ListSnapshot.h"
#include "terminal/Escapes.h"

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace search {

// Searches a log while a worker indexes it, following the index front to back: each round
// searches, on a thread of its own, what the index has listed since the round before (the line
// still open at its end once more), so the lines found are numbered as the finished list
// numbers them and every line is searched once. When the index has become the list, the finder
// or the filter takes what was found (see isOf) and searches only the rest.
class IndexingSearch : public QObject, private LatestJob<FileSearch::Progress, FileSearch::Outcome> {
    Q_OBJECT
public:
    // Where the index's snapshots come from: ask(fromLine) asks the index worker for what it
    // has listed from line fromLine on; take(fromLine) hands over the last one it made that
    // holds line fromLine on, if there is one (maybe one already searched).
    struct Source {
        std::function<void(std::int64_t fromLine)> ask;
        std::function<std::optional<lines::ListSnapshot>(std::int64_t fromLine)> take;
    };

    explicit IndexingSearch(QObject* parent = nullptr);

    // Starts over for pattern (which must be usable) with the index that source follows.
    void start(Pattern pattern, terminal::Escapes escapes, Source source);
    // Ends the rounds; what was found is kept until take(), clear() or the next start().
    void stop();
    void clear();
    bool isRunning() const { return running_; }
    bool isEmpty() const { return !bytes_; }

    const Pattern& pattern() const { return pattern_; }
    terminal::Escapes escapes() const { return escapes_; }
    // Every line before searchedLine() (which starts at searchedOffset()) has been searched;
    // found() holds those of them that match, ascending.
    std::int64_t searchedLine() const { return searchedLine_; }
    std::int64_t searchedOffset() const { return searchedOffset_; }
    std::size_t foundCount() const { return found_.lowerBound(searchedLine_); }
    // Hands over the lines found before searchedLine() and clears.
    LineSet take();
    // Whether lines is the listing the index built (the same listed bytes), so that what was
    // found is what a search of its lines before searchedLine() finds.
    bool isOf(const lines::FileLines& lines) const;

    // How often a snapshot asked for is looked for.
    static constexpr int kPollMs = 20;

signals:
    // More lines were searched (or found).
    void progressed();

private:
    void poll();
    // Drops what was found and where the rounds got.
    void forget();
    void searched(FileSearch::Progress&& progress);
    void roundEnded(const FileSearch::Outcome& outcome);

    Pattern pattern_;
    terminal::Escapes escapes_ = terminal::Escapes::Hidden;
    Source source_;
    QTimer poll_;
    bool running_ = false;
    // The listing searched: held so that it is not taken for another one at the same address.
    std::shared_ptr<lines::ListedBytes> bytes_;
    LineSet found_;
    std::int64_t searchedLine_ = 0;
    std::int64_t searchedOffset_ = 0;
    // Where the next round starts: the last line start the round before reached.
    std::int64_t roundLine_ = 0;
    std::int64_t roundOffset_ = 0;
    // Where the running round ends: the start of the line left open at the snapshot's end.
    std::int64_t roundEndLine_ = 0;
    std::int64_t roundEndOffset_ = 0;
    std::int64_t searchedEnd_ = -1; // the end of the last snapshot searched
};

} // namespace search
