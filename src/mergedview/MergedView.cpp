#include "MergedView.h"

#include "merge/ListedTimes.h"
#include "merge/OrderBuild.h"
#include "follow/Listing.h"
#include "textlist/LogView.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <exception>

namespace mergedview {

// A source listing read as one log of the merge. While stale, the lines the order shown holds
// of it are no longer its listing's: they read as gone.
class MergedView::SourceLog : public merge::MergedLog {
public:
    SourceLog(follow::Listing* list, std::function<QString()> name) : list_(list), name_(std::move(name)) {}
    void setStale(bool on) { stale_ = on; }
    QString name() const override { return name_(); }
    lines::ListedLine lineText(std::int64_t line, std::size_t maxBytes) override
    {
        if (stale_ || !list_ || line >= list_->lineCount())
            return {QString(), true, false};
        return list_->lineText(line, maxBytes);
    }
    std::optional<lines::LineSpan> span(std::int64_t line) override
    {
        if (stale_ || !list_ || line >= list_->lineCount())
            return {};
        return list_->span(line);
    }
    std::int64_t lineNumber(std::int64_t line) const override
    {
        return list_ && !stale_ ? list_->lineNumber(line) : line + 1;
    }
    // None while stale: the lines the order holds of it are no longer its listing's.
    std::optional<lines::ListSnapshot> snapshot() const override
    {
        if (stale_ || !list_ || !list_->lines().file())
            return std::nullopt;
        return list_->lines().snapshot();
    }

private:
    QPointer<follow::Listing> list_;
    std::function<QString()> name_;
    bool stale_ = false;
};

namespace {

merge::TimeContext contextOf(const lines::ListSnapshot& snapshot)
{
    merge::TimeContext c;
    if (!snapshot.path.empty())
        c.fileModifiedUtc =
            QFileInfo(QFile::decodeName(QByteArray::fromStdString(snapshot.path))).lastModified().toSecsSinceEpoch();
    return c;
}

// The times of a snapshot's lines from line from on.
std::vector<std::optional<std::int64_t>> timesOf(const lines::ListSnapshot& snapshot, std::int64_t from)
{
    merge::ListedTimes times(snapshot, contextOf(snapshot));
    std::vector<std::optional<std::int64_t>> out;
    out.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, times.lineCount() - from)));
    for (std::int64_t line = from; line < times.lineCount(); ++line)
        out.push_back(times.timeOf(line));
    return out;
}

} // namespace

MergedView::MergedView(textlist::LogView* view, std::vector<Source> sources, Limits limits)
    : view_(view), limits_(limits)
{
    std::vector<std::unique_ptr<merge::MergedLog>> logs;
    for (const Source& s : sources) {
        auto log = std::make_unique<SourceLog>(s.list, s.name);
        readers_.push_back(log.get());
        logs.push_back(std::move(log));
    }
    stale_.assign(sources.size(), false);
    closing_.assign(sources.size(), false);
    rows_ = std::make_unique<merge::MergedRows>(std::move(logs));
    build_ = std::make_unique<search::LatestJob<int, Built>>(this);
    build_->onFinished = [this](const Built& built) {
        if (!view_ || !built.order)
            return; // after a failed read, the lists' next lines try again
        if (built.generation == generation_)
            adopt(std::move(*built.order));
        sync(); // lines listed meanwhile, or the order changed since it was built from
    };
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const int log = static_cast<int>(i);
        lists_.push_back(sources[i].list);
        connect(sources[i].list, &follow::Listing::appended, this, [this] { sync(); });
        connect(sources[i].list, &follow::Listing::cleared, this, [this, log] { relist(log, false); });
        connect(sources[i].list, &QObject::destroyed, this, [this, log] {
            // An object says it is destroyed once its own parts are gone: it is no listing any more.
            lists_[static_cast<std::size_t>(log)] = nullptr;
            if (!rows_->isDropped(log) && !closing_[static_cast<std::size_t>(log)])
                relist(log, true);
        });
    }
    viewsOwn_ = view_->rows();
    view_->setRows(rows_.get());
    sync();
}

MergedView::~MergedView()
{
    build_.reset(); // waits for the worker, which reads the lists' files
    if (view_)
        view_->setRows(viewsOwn_);
}

follow::Listing* MergedView::sourceList(int source) const
{
    return lists_.at(static_cast<std::size_t>(source));
}

textlist::LogView* MergedView::view() const
{
    return view_;
}

terminal::Escapes MergedView::escapes() const
{
    return view_ ? view_->escapes() : terminal::Escapes::Hidden;
}

bool MergedView::isMerging() const
{
    return build_ && build_->isRunning();
}

void MergedView::setNamesShown(bool on)
{
    rows_->setNamesShown(on);
    view_->setRows(rows_.get()); // the rows' widths changed
}

void MergedView::dropSource(const follow::Listing* list)
{
    for (int log = 0; log < sources(); ++log)
        if (lists_[static_cast<std::size_t>(log)] == list && !rows_->isDropped(log) &&
            !closing_[static_cast<std::size_t>(log)])
            relist(log, true);
}

bool MergedView::anyStale() const
{
    return std::find(stale_.begin(), stale_.end(), true) != stale_.end();
}

void MergedView::sync()
{
    if (!view_ || build_->isRunning())
        return; // the lines wait for the order being built
    std::vector<std::optional<lines::ListSnapshot>> grown(lists_.size());
    // A stale log's lines all go into the order built without its old ones, on the worker.
    const bool stale = anyStale();
    bool inline_ = !stale;
    bool any = stale;
    for (std::size_t i = 0; i < lists_.size(); ++i) {
        const int log = static_cast<int>(i);
        follow::Listing* list = lists_[i];
        const std::int64_t from = stale_[i] ? 0 : rows_->order().lineCount(log);
        if (!list || rows_->isDropped(log) || closing_[i] || list->lineCount() <= from)
            continue;
        grown[i] = list->lines().snapshot(from);
        const std::int64_t bytes = grown[i]->end - list->lineStartOffset(from);
        inline_ = inline_ && list->lineCount() - from <= limits_.inlineLines && bytes <= limits_.inlineBytes;
        any = true;
    }
    if (!any)
        return;
    if (!inline_) {
        startBuild(grown);
        return;
    }
    for (std::size_t i = 0; i < grown.size(); ++i)
        if (grown[i]) {
            const int log = static_cast<int>(i);
            mergeIn(log, timesOf(*grown[i], rows_->order().lineCount(log)));
        }
}

void MergedView::startBuild(const std::vector<std::optional<lines::ListSnapshot>>& grown)
{
    std::vector<merge::LogToBuild> logs(grown.size());
    for (std::size_t i = 0; i < grown.size(); ++i) {
        if (!stale_[i])
            logs[i].keys = rows_->order().keys(static_cast<int>(i)); // shares them
        if (grown[i]) {
            logs[i].snapshot = grown[i];
            logs[i].context = contextOf(*grown[i]);
        }
    }
    const std::uint64_t generation = generation_;
    build_->start([logs = std::move(logs), generation, before = limits_.beforeBuild](const std::atomic<bool>& cancel,
                                                                                      const auto&) mutable {
        if (before)
            before();
        Built built{generation, nullptr};
        try {
            if (std::optional<merge::MergedOrder> order = merge::buildOrder(std::move(logs), cancel))
                built.order = std::make_shared<merge::MergedOrder>(std::move(*order));
        } catch (const std::exception&) { // nothing may leave the thread: the lines are merged later
        }
        return built;
    });
}

void MergedView::adopt(merge::MergedOrder order)
{
    emit aboutToChange();
    ++generation_;
    lastInsertion_.reset();
    // The stale logs' old lines are not in the new order: their rows settle now.
    const std::vector<bool> stale = stale_;
    const std::int64_t staleFrom = staleFrom_;
    const auto settle = [this] {
        for (std::size_t i = 0; i < stale_.size(); ++i) {
            if (closing_[i]) {
                rows_->drop(static_cast<int>(i)); // its lines left with the order adopted: nothing to walk
                readers_[i] = nullptr;
            } else if (stale_[i]) {
                readers_[i]->setStale(false);
            }
            stale_[i] = false;
            closing_[i] = false;
        }
        staleFrom_ = INT64_MAX;
    };
    if (view_->rowMap()) {
        rows_->adopt(std::move(order));
        settle();
        emit changed();
        return;
    }
    const bool atEnd = view_->showsEnd();
    const bool hadRows = rows_->rowCount() > 0;
    const std::int64_t top = view_->topRow();
    // Every line shown before is in the new order, with the key it had: a row moves to its line's
    // new row; a stale log's row goes to where its log's rows began.
    const merge::MergedOrder before = rows_->adopt(std::move(order));
    settle();
    const merge::MergedOrder& now = rows_->order();
    const std::int64_t lastRow = std::max<std::int64_t>(0, now.rowCount() - 1);
    const auto rowAfter = [&](std::int64_t row) {
        if (row >= before.rowCount())
            return row + now.rowCount() - before.rowCount();
        const merge::RowSource at = before.at(row);
        if (stale[static_cast<std::size_t>(at.log)])
            return std::min(staleFrom, lastRow);
        return now.rowOf(at.log, at.line);
    };
    view_->moveSelection(rowAfter);
    view_->rowsReplaced(hadRows ? rowAfter(top) : 0, atEnd);
    emit changed();
}

void MergedView::mergeIn(int log, std::span<const std::optional<std::int64_t>> times)
{
    emit aboutToChange();
    ++generation_;
    if (view_->rowMap()) {
        lastInsertion_ = rows_->append(log, times);
        emit changed();
        return;
    }
    const bool atEnd = view_->showsEnd();
    const std::optional<merge::RowSource> top =
        rows_->rowCount() > 0 ? std::optional(rows_->order().at(view_->topRow())) : std::nullopt;
    lastInsertion_ = rows_->append(log, times);
    const merge::Insertion& inserted = *lastInsertion_;
    view_->moveSelection([&inserted](std::int64_t row) { return inserted.shifted(row); });
    view_->rowsReplaced(top ? rows_->order().rowOf(top->log, top->line) : 0, atEnd);
    emit changed();
}

void MergedView::relist(int log, bool dropped)
{
    build_->cancel(); // it built from the log's old lines; it starts again below
    if (!view_)
        return;
    emit aboutToChange();
    const std::size_t i = static_cast<std::size_t>(log);
    closing_[i] = closing_[i] || dropped;
    if (!stale_[i]) {
        // Its old lines stay in the order shown until the new order comes, read as gone.
        stale_[i] = true;
        readers_[i]->setStale(true);
        if (rows_->order().lineCount(log) > 0)
            staleFrom_ = std::min(staleFrom_, rows_->order().rowOf(log, 0));
    }
    ++generation_;
    lastInsertion_ = merge::Insertion{}; // no row moves yet
    if (!view_->rowMap()) {
        view_->clearSelection();
        view_->rowsReplaced(view_->topRow(), view_->showsEnd()); // its rows show as gone now
    }
    emit changed();
    sync();
}

} // namespace mergedview
