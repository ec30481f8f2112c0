#include "MergedView.h"

#include "merge/ListedTimes.h"
#include "textlist/LogView.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <exception>

namespace tools {

namespace {

// A source list read as one log of the merge.
class ListLog : public merge::MergedLog {
public:
    ListLog(textlist::LogView* list, std::function<QString()> name) : list_(list), name_(std::move(name)) {}
    QString name() const override { return name_(); }
    lines::ListedLine lineText(std::int64_t line, std::size_t maxBytes) override
    {
        if (!list_ || line >= list_->lineCount())
            return {QString(), true, false};
        return list_->listedLine(line, maxBytes);
    }
    std::optional<lines::LineSpan> span(std::int64_t line) override
    {
        if (!list_ || line >= list_->lineCount())
            return {};
        return list_->lineSpan(line);
    }
    std::int64_t lineNumber(std::int64_t line) const override { return list_ ? list_->fileLineNumber(line) : line + 1; }

private:
    QPointer<textlist::LogView> list_;
    std::function<QString()> name_;
};

merge::TimeContext contextOf(const lines::ListSnapshot& snapshot)
{
    merge::TimeContext c;
    if (!snapshot.path.empty())
        c.fileModifiedUtc =
            QFileInfo(QFile::decodeName(QByteArray::fromStdString(snapshot.path))).lastModified().toSecsSinceEpoch();
    return c;
}

// The times of a snapshot's lines from line from on, in chunks of at most chunk lines handed to
// done as they are read; stops soon after cancel is set, and returns whether it read them all.
bool timesOf(const lines::ListSnapshot& snapshot, std::int64_t from, std::int64_t chunk, const std::atomic<bool>* cancel,
             const std::function<void(std::int64_t from, std::vector<std::optional<std::int64_t>>&& times)>& done)
{
    merge::ListedTimes times(snapshot, contextOf(snapshot));
    std::vector<std::optional<std::int64_t>> out;
    out.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(times.lineCount() - from, 0, chunk)));
    std::int64_t first = from;
    for (std::int64_t line = from; line < times.lineCount(); ++line) {
        if (cancel && (line & 4095) == 0 && *cancel)
            return false;
        out.push_back(times.timeOf(line));
        if (static_cast<std::int64_t>(out.size()) == chunk) {
            done(first, std::move(out));
            out.clear();
            first = line + 1;
        }
    }
    if (!out.empty())
        done(first, std::move(out));
    return true;
}

} // namespace

MergedView::MergedView(textlist::LogView* view, std::vector<Source> sources, Limits limits)
    : view_(view), limits_(limits)
{
    std::vector<std::unique_ptr<merge::MergedLog>> logs;
    for (const Source& s : sources)
        logs.push_back(std::make_unique<ListLog>(s.list, s.name));
    rows_ = std::make_unique<merge::MergedRows>(std::move(logs));
    logs_.resize(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const int log = static_cast<int>(i);
        Log& l = logs_[i];
        l.list = sources[i].list;
        l.job = std::make_unique<search::LatestJob<Timed, Timed>>(this);
        l.job->onProgress = [this, log](Timed&& chunk) { take(log, chunk.from, chunk.times); };
        l.job->onFinished = [this, log](const Timed& last) {
            if (last.complete)
                take(log, last.from, last.times);
            mergePending(); // the lines this worker held back
            // Lines listed meanwhile; after a failed read, the log's next listing tries again.
            if (last.complete)
                sync(log);
        };
        connect(l.list, &textlist::LogView::appended, this, [this, log] { sync(log); });
        connect(l.list, &textlist::LogView::cleared, this, [this, log] { relist(log, false); });
        connect(l.list, &QObject::destroyed, this, [this, log] {
            if (!rows_->isDropped(log))
                relist(log, true);
        });
    }
    view_->setRows(rows_.get());
    for (int log = 0; log < static_cast<int>(logs_.size()); ++log)
        sync(log);
}

MergedView::~MergedView()
{
    for (Log& l : logs_)
        l.job.reset(); // waits for the workers, which read the lists' files
    if (view_)
        view_->setRows(nullptr);
}

textlist::LogView* MergedView::sourceList(int source) const
{
    return logs_.at(static_cast<std::size_t>(source)).list;
}

bool MergedView::isMerging() const
{
    for (const Log& l : logs_)
        if ((l.job && l.job->isRunning()) || !l.pending.empty())
            return true;
    return false;
}

void MergedView::setNamesShown(bool on)
{
    rows_->setNamesShown(on);
    view_->setRows(rows_.get()); // the rows' widths changed
}

void MergedView::dropSource(const textlist::LogView* list)
{
    for (int log = 0; log < sources(); ++log)
        if (logs_[static_cast<std::size_t>(log)].list == list && !rows_->isDropped(log))
            relist(log, true);
}

void MergedView::sync(int log)
{
    Log& l = logs_[static_cast<std::size_t>(log)];
    if (!l.list || l.job->isRunning() || rows_->isDropped(log))
        return;
    const std::int64_t count = l.list->lineCount();
    if (count <= l.timed)
        return;
    const lines::ListSnapshot snapshot = l.list->lines().snapshot(l.timed);
    const std::int64_t from = l.timed;
    const std::int64_t bytes = snapshot.end - l.list->lineStartOffset(from);
    if (count - from <= limits_.inlineLines && bytes <= limits_.inlineBytes) {
        timesOf(snapshot, from, count - from, nullptr,
                [this, log](std::int64_t first, std::vector<std::optional<std::int64_t>>&& times) { take(log, first, times); });
        return;
    }
    // A worker hands over chunks: the logs' workers go at about the same pace, so the chunks land
    // near the end of the order, and the view fills while they read.
    l.job->start([snapshot, from, chunk = limits_.chunkLines](const std::atomic<bool>& cancel, const auto& report) {
        // Each chunk but the last is handed over as progress; the last comes with the outcome.
        Timed last;
        try {
            std::optional<Timed> held;
            const bool all = timesOf(snapshot, from, chunk, &cancel,
                                    [&](std::int64_t first, std::vector<std::optional<std::int64_t>>&& times) {
                                        if (held)
                                            report(std::move(*held));
                                        held = Timed{first, std::move(times), true};
                                    });
            if (held)
                last = std::move(*held);
            last.complete = all && !cancel;
        } catch (const std::exception&) { // nothing may leave the thread: the lines are timed again later
            last.complete = false;
        }
        return last;
    });
}

void MergedView::take(int log, std::int64_t from, const std::vector<std::optional<std::int64_t>>& times)
{
    Log& l = logs_[static_cast<std::size_t>(log)];
    if (!view_ || from != l.timed || times.empty())
        return; // timed for a listing that has been replaced since
    l.pending.insert(l.pending.end(), times.begin(), times.end());
    l.timed += static_cast<std::int64_t>(times.size());
    for (const std::optional<std::int64_t>& t : times)
        if (t)
            l.timedKey = std::max(l.timedKey, *t);
    mergePending();
}

void MergedView::mergePending()
{
    for (std::size_t i = 0; i < logs_.size(); ++i) {
        Log& l = logs_[i];
        if (l.pending.empty())
            continue;
        // A running worker's lines to come have keys no smaller than its last one's.
        std::int64_t bound = INT64_MAX;
        for (std::size_t j = 0; j < logs_.size(); ++j)
            if (j != i && logs_[j].job->isRunning())
                bound = std::min(bound, logs_[j].timedKey);
        std::size_t ready = 0;
        std::int64_t key = l.mergedKey;
        for (; ready < l.pending.size(); ++ready) {
            if (l.pending[ready])
                key = std::max(key, *l.pending[ready]);
            if (key > bound)
                break;
        }
        if (ready == 0)
            continue;
        mergeIn(static_cast<int>(i), std::span(l.pending).first(ready));
        for (std::size_t k = 0; k < ready; ++k)
            if (l.pending[k])
                l.mergedKey = std::max(l.mergedKey, *l.pending[k]);
        l.pending.erase(l.pending.begin(), l.pending.begin() + static_cast<std::ptrdiff_t>(ready));
    }
}

void MergedView::mergeIn(int log, std::span<const std::optional<std::int64_t>> times)
{
    emit aboutToChange();
    if (view_->rowMap()) {
        rows_->append(log, times);
        emit changed();
        return;
    }
    const bool atEnd = view_->showsEnd();
    const std::optional<merge::RowSource> top =
        rows_->rowCount() > 0 ? std::optional(rows_->order().at(view_->topRow())) : std::nullopt;
    const merge::Insertion inserted = rows_->append(log, times);
    view_->moveSelection([&inserted](std::int64_t row) { return inserted.shifted(row); });
    view_->rowsReplaced(top ? rows_->order().rowOf(top->log, top->line) : 0, atEnd);
    emit changed();
}

void MergedView::resetLog(Log& l)
{
    l.timed = 0;
    l.pending.clear();
    l.mergedKey = l.timedKey = merge::EarliestTime;
}

void MergedView::relist(int log, bool dropped)
{
    Log& l = logs_[static_cast<std::size_t>(log)];
    l.job->cancel();
    if (!view_)
        return;
    emit aboutToChange();
    if (view_->rowMap()) {
        if (dropped)
            rows_->drop(log);
        else
            rows_->relist(log);
        resetLog(l);
        emit changed();
        mergePending();
        if (!dropped)
            sync(log);
        return;
    }
    const bool atEnd = view_->showsEnd();
    std::optional<merge::RowSource> top;
    if (rows_->rowCount() > 0)
        top = rows_->order().at(view_->topRow());
    const std::int64_t first = dropped ? rows_->drop(log) : rows_->relist(log);
    resetLog(l);
    view_->clearSelection();
    // The top row stays where it was when it is of another log, else the first row changed.
    std::int64_t row = top && top->log != log ? rows_->order().rowOf(top->log, top->line) : first;
    view_->rowsReplaced(std::min(row, std::max<std::int64_t>(0, rows_->rowCount() - 1)), atEnd);
    emit changed();
    mergePending(); // the others' lines it held back
    if (!dropped)
        sync(log);
}

} // namespace tools
