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

namespace {

// A source listing read as one log of the merge.
class ListLog : public merge::MergedLog {
public:
    ListLog(follow::Listing* list, std::function<QString()> name) : list_(list), name_(std::move(name)) {}
    QString name() const override { return name_(); }
    lines::ListedLine lineText(std::int64_t line, std::size_t maxBytes) override
    {
        if (!list_ || line >= list_->lineCount())
            return {QString(), true, false};
        return list_->lineText(line, maxBytes);
    }
    std::optional<lines::LineSpan> span(std::int64_t line) override
    {
        if (!list_ || line >= list_->lineCount())
            return {};
        return list_->span(line);
    }
    std::int64_t lineNumber(std::int64_t line) const override { return list_ ? list_->lineNumber(line) : line + 1; }
    std::optional<lines::ListSnapshot> snapshot() const override
    {
        if (!list_ || !list_->lines().file())
            return std::nullopt;
        return list_->lines().snapshot();
    }

private:
    QPointer<follow::Listing> list_;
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
    for (const Source& s : sources)
        logs.push_back(std::make_unique<ListLog>(s.list, s.name));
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
            if (!rows_->isDropped(log))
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
        if (lists_[static_cast<std::size_t>(log)] == list && !rows_->isDropped(log))
            relist(log, true);
}

void MergedView::sync()
{
    if (!view_ || build_->isRunning())
        return; // the lines wait for the order being built
    std::vector<std::optional<lines::ListSnapshot>> grown(lists_.size());
    bool inline_ = true;
    bool any = false;
    for (std::size_t i = 0; i < lists_.size(); ++i) {
        const int log = static_cast<int>(i);
        follow::Listing* list = lists_[i];
        const std::int64_t from = rows_->order().lineCount(log);
        if (!list || rows_->isDropped(log) || list->lineCount() <= from)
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
        logs[i].keys = rows_->order().keys(static_cast<int>(i)); // shares them
        if (grown[i]) {
            logs[i].snapshot = grown[i];
            logs[i].context = contextOf(*grown[i]);
        }
    }
    const std::uint64_t generation = generation_;
    build_->start([logs = std::move(logs), generation](const std::atomic<bool>& cancel, const auto&) mutable {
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
    if (view_->rowMap()) {
        rows_->adopt(std::move(order));
        emit changed();
        return;
    }
    const bool atEnd = view_->showsEnd();
    const std::optional<merge::RowSource> top =
        rows_->rowCount() > 0 ? std::optional(rows_->order().at(view_->topRow())) : std::nullopt;
    // Every line shown before is in the new order, with the key it had: a row moves to its line's new row.
    const merge::MergedOrder before = rows_->adopt(std::move(order));
    const merge::MergedOrder& now = rows_->order();
    view_->moveSelection([&](std::int64_t row) {
        if (row >= before.rowCount())
            return row + now.rowCount() - before.rowCount();
        const merge::RowSource at = before.at(row);
        return now.rowOf(at.log, at.line);
    });
    view_->rowsReplaced(top ? now.rowOf(top->log, top->line) : 0, atEnd);
    emit changed();
}

void MergedView::mergeIn(int log, std::span<const std::optional<std::int64_t>> times)
{
    emit aboutToChange();
    ++generation_;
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

void MergedView::relist(int log, bool dropped)
{
    build_->cancel(); // it built from the log's old lines; it starts again below
    if (!view_)
        return;
    emit aboutToChange();
    ++generation_;
    if (view_->rowMap()) {
        if (dropped)
            rows_->drop(log);
        else
            rows_->relist(log);
        emit changed();
        sync();
        return;
    }
    const bool atEnd = view_->showsEnd();
    std::optional<merge::RowSource> top;
    if (rows_->rowCount() > 0)
        top = rows_->order().at(view_->topRow());
    const std::int64_t first = dropped ? rows_->drop(log) : rows_->relist(log);
    view_->clearSelection();
    // The top row stays where it was when it is of another log, else the first row changed.
    std::int64_t row = top && top->log != log ? rows_->order().rowOf(top->log, top->line) : first;
    view_->rowsReplaced(std::min(row, std::max<std::int64_t>(0, rows_->rowCount() - 1)), atEnd);
    emit changed();
    sync();
}

} // namespace mergedview
