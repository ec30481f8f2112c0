#pragma once
#include "ShownLinesWriter.h"

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace search {

// Runs one save of shown lines at a time on a worker thread of its own and hands its progress
// and outcome to the thread that owns this object, by queued calls. cancel() stops the running
// save at once for its owner (its late reports are dropped); its worker ends after the block it
// is writing and removes its temporary file. Destroying the saver waits for that.
class ShownLinesSaver : public QObject {
    Q_OBJECT
public:
    explicit ShownLinesSaver(QObject* parent = nullptr);
    ~ShownLinesSaver() override;

    // Called on the owner's thread, for the current save only.
    std::function<void(int percent)> onProgress;
    std::function<void(const ShownLinesWriter::Outcome&)> onFinished;

    // Starts a save, cancelling the one running.
    void start(SaveRequest request);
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
