/*
 * Answers questions about merged rows by having order_ turn a row into a log index and a line,
 * then asking the log in that slot of logs_. Both members must therefore number the logs alike. A
 * dropped log leaves a null slot, so the others keep their indices and the reading methods test
 * the pointer first. Sizes of long stretches go log by log instead of row by row.
 */
#include "MergedRows.h"

#include "lines/CopyPlan.h"

#include <algorithm>

namespace merge {

namespace {

// What a gone line is counted as when bounding the bytes of rows: about its mark.
constexpr std::int64_t kGoneLineBytes = 64;

} // namespace

// order_ takes its count from the member logs_, not the moved-from parameter; this relies on logs_
// being declared before order_.
MergedRows::MergedRows(std::vector<std::unique_ptr<MergedLog>> logs)
    : logs_(std::move(logs)), order_(static_cast<int>(logs_.size()))
{
}

std::int64_t MergedRows::drop(int log)
{
    const std::int64_t first = order_.relist(log);
    logs_.at(static_cast<std::size_t>(log)).reset();
    return first;
}

QString MergedRows::sourceName(int source) const
{
    const auto& log = logs_.at(static_cast<std::size_t>(source));
    return log ? log->name() : QString();
}

int MergedRows::leadOf(std::int64_t row) const
{
    return namesShown_ ? static_cast<int>(prefix(order_.at(row).log).size()) : 0;
}

QString MergedRows::prefix(int log) const
{
    // Only logs still held count towards the width. With names "a" and "db.log", both leads are 6
    // + 2 = 8 characters.
    qsizetype width = 0;
    for (const auto& l : logs_)
        if (l)
            width = std::max(width, l->name().size());
    return sourceName(log).leftJustified(width) + QStringLiteral("  ");
}

lines::ListedLine MergedRows::rowText(std::int64_t row, std::size_t maxBytes)
{
    const RowSource at = order_.at(row);
    MergedLog* log = logs_[static_cast<std::size_t>(at.log)].get();
    lines::ListedLine listed;
    if (log)
        listed = log->lineText(at.line, maxBytes);
    else
        listed.gone = true;
    if (namesShown_ && !listed.gone)
        listed.text.prepend(prefix(at.log));
    return listed;
}

std::int64_t MergedRows::linesBefore(int log, std::int64_t row) const
{
    // The first line of log whose row is at or after row: rows grow with lines.
    std::int64_t lo = 0;
    std::int64_t hi = order_.lineCount(log);
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (order_.rowOf(log, mid) < row)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::int64_t MergedRows::bytesOfRows(std::int64_t first, std::int64_t last)
{
    std::int64_t bytes = 0;
    for (int i = 0; i < logs(); ++i) {
        MergedLog* log = logs_[static_cast<std::size_t>(i)].get();
        const std::int64_t from = linesBefore(i, first);
        const std::int64_t to = linesBefore(i, last + 1);
        if (to <= from)
            continue;
        if (namesShown_)
            bytes += (to - from) * prefix(i).size();
        const std::optional<lines::LineSpan> a = log ? log->span(from) : std::nullopt;
        const std::optional<lines::LineSpan> b = log ? log->span(to - 1) : std::nullopt;
        if (a && b) {
            // One subtraction covers the run, line ends between included; the 1 is for the last
            // line's end. Spans 0 to 10 and 11 to 20 give 21, as the loop below would: 11 + 10.
            bytes += b->stop - a->start + 1;
            continue;
        }
        for (std::int64_t line = from; line < to; ++line) {
            const std::optional<lines::LineSpan> s = log ? log->span(line) : std::nullopt;
            bytes += (s ? s->stop - s->start : kGoneLineBytes) + 1;
        }
    }
    return bytes;
}

bool MergedRows::planRows(std::int64_t first, std::int64_t last, lines::CopyPlan& plan)
{
    std::vector<QString> leads(logs_.size());
    std::vector<int> sources(logs_.size(), -2); // -2: not added yet
    for (std::int64_t row = first; row <= last; ++row) {
        const RowSource at = order_.at(row);
        const std::size_t log = static_cast<std::size_t>(at.log);
        if (sources[log] == -2) {
            const MergedLog* l = logs_[log].get();
            std::optional<lines::ListSnapshot> snapshot = l ? l->snapshot() : std::nullopt;
            // Rows added before this stay in plan, so a caller must not use it after false.
            if (l && !snapshot)
                return false;
            sources[log] = l ? plan.sourceFor(l, [&] { return std::move(*snapshot); }) : lines::CopyPlan::kGone;
            if (namesShown_ && l)
                leads[log] = prefix(at.log);
        }
        plan.add(sources[log], at.line, at.line, leads[log]);
    }
    return true;
}

std::int64_t MergedRows::lineNumber(std::int64_t row) const
{
    const RowSource at = order_.at(row);
    const MergedLog* log = logs_[static_cast<std::size_t>(at.log)].get();
    // Lines count from 0, shown numbers from 1.
    return log ? log->lineNumber(at.line) : at.line + 1;
}

std::int64_t MergedRows::largestLineNumber() const
{
    // With no lines at all the result is still 1.
    std::int64_t largest = 1;
    for (int i = 0; i < logs(); ++i)
        if (const MergedLog* log = logs_[static_cast<std::size_t>(i)].get(); log && order_.lineCount(i) > 0)
            largest = std::max(largest, log->lineNumber(order_.lineCount(i) - 1));
    return largest;
}

} // namespace merge
