#pragma once
#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace search {

// Runs one job at a time on a worker thread of its own and hands its progress and outcome to
// the thread that owns `owner`, by queued calls. Starting another job or cancel() stops the
// running one at once for its owner: its late reports are dropped, and its thread ends when
// the job next looks at its cancel flag. Destroying this waits for that.
template <class Progress, class Outcome>
class LatestJob {
public:
    using Report = std::function<void(Progress&&)>;
    using Job = std::function<Outcome(const std::atomic<bool>& cancel, const Report& progress)>;

    explicit LatestJob(QObject* owner) : owner_(owner) {}
    ~LatestJob()
    {
        for (auto& w : workers_)
            w->cancel = true;
        for (auto& w : workers_)
            w->thread.join();
    }
    LatestJob(const LatestJob&) = delete;
    LatestJob& operator=(const LatestJob&) = delete;

    // Called on the owner's thread, for the current job only.
    std::function<void(Progress&&)> onProgress;
    std::function<void(const Outcome&)> onFinished;

    void start(Job job)
    {
        cancel();
        const std::uint64_t id = current_;
        running_ = true;
        auto worker = std::make_unique<Worker>();
        Worker* w = worker.get();
        w->thread = std::thread([this, w, id, job = std::move(job)] {
            const Outcome outcome = job(w->cancel, [this, id](Progress&& p) {
                QMetaObject::invokeMethod(owner_, [this, id, p = std::move(p)]() mutable {
                    if (id == current_ && onProgress)
                        onProgress(std::move(p));
                }, Qt::QueuedConnection);
            });
            QMetaObject::invokeMethod(owner_, [this, id, outcome] {
                if (id != current_)
                    return;
                running_ = false;
                if (onFinished)
                    onFinished(outcome);
            }, Qt::QueuedConnection);
            w->done = true;
        });
        workers_.push_back(std::move(worker));
    }

    void cancel()
    {
        ++current_;
        running_ = false;
        for (auto& w : workers_)
            w->cancel = true;
        // Threads that have ended are joined now; the others when they end or at the end.
        for (auto it = workers_.begin(); it != workers_.end();) {
            if ((*it)->done) {
                (*it)->thread.join();
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
    }
    bool isRunning() const { return running_; }

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> cancel{false};
        std::atomic<bool> done{false};
    };

    QObject* owner_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::uint64_t current_ = 0;
    bool running_ = false;
};

} // namespace search
