#pragma once
#include "LatestJob.h"
#include "ShownLinesWriter.h"

#include <QObject>
#include <vector>

namespace search {

// Runs one save of shown lines at a time on a worker thread of its own and hands its progress
// and outcome to the thread that owns this object, by queued calls. cancel() stops the running
// save at once for its owner (its late reports are dropped); its worker ends after the block it
// is writing and removes its temporary file. Destroying the saver waits for that.
class ShownLinesSaver : public QObject, public LatestJob<int, ShownLinesWriter::Outcome> {
    Q_OBJECT
public:
    explicit ShownLinesSaver(QObject* parent = nullptr) : QObject(parent), LatestJob(this) {}

    // Starts a save (progress in percent), cancelling the one running.
    void start(SaveRequest request);
};

} // namespace search
