#pragma once
#include "FileSearch.h"
#include "LatestJob.h"

#include <QObject>
#include <vector>

namespace search {

// Runs one search at a time (a SplitSearch, on worker threads of its own) and hands what it
// finds to the thread that owns this object, by queued calls. Starting another search or
// cancel() stops the running one at once: its late reports are dropped, and its threads end
// after the block they are reading. Destroying the searcher waits for that.
class Searcher : public QObject, public LatestJob<FileSearch::Progress, FileSearch::Outcome> {
    Q_OBJECT
public:
    explicit Searcher(QObject* parent = nullptr) : QObject(parent), LatestJob(this) {}

    void start(Pattern pattern, lines::ListSnapshot snapshot, std::vector<SearchRange> ranges,
               terminal::Escapes escapes);
};

} // namespace search
