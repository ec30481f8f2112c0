#include "Searcher.h"

namespace search {

Searcher::Searcher(QObject* parent) : QObject(parent) {}

Searcher::~Searcher()
{
    for (auto& w : workers_)
        w->cancel = true;
    for (auto& w : workers_)
        w->thread.join();
}

void Searcher::reapFinished()
{
    for (auto it = workers_.begin(); it != workers_.end();) {
        if ((*it)->done) {
            (*it)->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void Searcher::cancel()
{
    ++current_;
    running_ = false;
    for (auto& w : workers_)
        w->cancel = true;
    reapFinished();
}

void Searcher::start(Pattern pattern, lines::ListSnapshot snapshot, std::vector<SearchRange> ranges,
                     terminal::Escapes escapes)
{
    cancel();
    const std::uint64_t id = current_;
    running_ = true;
    auto worker = std::make_unique<Worker>();
    Worker* w = worker.get();
    auto search = std::make_shared<FileSearch>(std::move(pattern), std::move(snapshot), std::move(ranges),
                                               FileSearch::kBlock, escapes);
    w->thread = std::thread([this, w, id, search] {
        const FileSearch::Outcome outcome = search->run(w->cancel, [this, id](FileSearch::Progress&& p) {
            QMetaObject::invokeMethod(this, [this, id, p = std::move(p)]() mutable {
                if (id == current_ && onProgress)
                    onProgress(std::move(p));
            }, Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(this, [this, id, outcome] {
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

} // namespace search
