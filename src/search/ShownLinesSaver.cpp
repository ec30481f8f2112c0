#include "ShownLinesSaver.h"

namespace search {

ShownLinesSaver::ShownLinesSaver(QObject* parent) : QObject(parent) {}

ShownLinesSaver::~ShownLinesSaver()
{
    for (auto& w : workers_)
        w->cancel = true;
    for (auto& w : workers_)
        w->thread.join();
}

void ShownLinesSaver::reapFinished()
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

void ShownLinesSaver::cancel()
{
    ++current_;
    running_ = false;
    for (auto& w : workers_)
        w->cancel = true;
    reapFinished();
}

void ShownLinesSaver::start(SaveRequest request)
{
    cancel();
    const std::uint64_t id = current_;
    running_ = true;
    auto worker = std::make_unique<Worker>();
    Worker* w = worker.get();
    auto writer = std::make_shared<ShownLinesWriter>(std::move(request));
    w->thread = std::thread([this, w, id, writer] {
        const ShownLinesWriter::Outcome outcome = writer->run(w->cancel, [this, id](int percent) {
            QMetaObject::invokeMethod(this, [this, id, percent] {
                if (id == current_ && onProgress)
                    onProgress(percent);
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
