#pragma once
#include "FileSearch.h"

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace search {

// Runs one FileSearch at a time on a worker thread of its own and hands what it finds to the
// thread that owns this object, by queued calls. Starting another search or cancel() stops the
// running one at once: its late reports are dropped, and its thread ends after the block it
// is reading. Destroying the searcher waits for that.
class Searcher : public QObject {
    Q_OBJECT
public:
    explicit Searcher(QObject* parent = nullptr);
    ~Searcher() override;

    // Called on the owner's thread, for the current search only.
    std::function<void(FileSearch::Progress&&)> onProgress;
    std::function<void(const FileSearch::Outcome&)> onFinished;

    void start(Pattern pattern, lines::ListSnapshot snapshot, std::vector<SearchRange> ranges,
               terminal::Escapes escapes);
    void cancel();
    bool isRunning() const { return running_; }

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> cancel{false};
        std::atomic<bool> done{false};
    };
    void reapFinished();

    std::vector<std::unique_ptr<Worker>> workers_;
    std::uint64_t current_ = 0;
    bool running_ = false;
};

} // namespace search
