#include "MergedOrder.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <thread>

namespace merge {

// Merges the logs' keys row by row from given positions in each log.
class MergedOrder::Walk {
public:
    Walk(const std::vector<LogKeys>& keys, const std::int64_t* positions)
        : keys_(keys), pos_(positions, positions + keys.size()), heads_(keys.size())
    {
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (pos_[i] < keys[i].size())
                heads_[i] = keys[i].at(pos_[i]);
    }

    const std::vector<std::int64_t>& positions() const { return pos_; }

    // The log of the next row; run tells how many rows from there on come from that log (at
    // least 1, at most limit).
    int next(std::int64_t limit, std::int64_t& run)
    {
        int best = -1;
        int second = -1;
        for (int i = 0; i < static_cast<int>(pos_.size()); ++i) {
            const std::size_t at = static_cast<std::size_t>(i);
            if (pos_[at] >= keys_[at].size())
                continue;
            if (best < 0 || heads_[at] < heads_[static_cast<std::size_t>(best)]) {
                second = best;
                best = i;
            } else if (second < 0 || heads_[at] < heads_[static_cast<std::size_t>(second)]) {
                second = i;
            }
        }
        if (best < 0)
            return -1;
        // The best log keeps the rows while its keys stay below the second's head (or equal to
        // it, since it comes first in tab order when they are equal).
        const std::size_t b = static_cast<std::size_t>(best);
        const LogKeys& k = keys_[b];
        std::int64_t& p = pos_[b];
        const std::int64_t end = std::min(k.size(), p + limit);
        const std::int64_t from = p;
        ++p;
        if (second < 0) {
            p = end;
        } else {
            const std::int64_t other = heads_[static_cast<std::size_t>(second)];
            const bool tieWins = best < second;
            while (p < end) {
                const std::int64_t key = k.at(p);
                if (key > other || (key == other && !tieWins))
                    break;
                ++p;
            }
        }
        if (p < k.size())
            heads_[b] = k.at(p);
        run = p - from;
        return best;
    }

private:
    const std::vector<LogKeys>& keys_;
    std::vector<std::int64_t> pos_;
    std::vector<std::int64_t> heads_;
};

std::int64_t Insertion::inserted() const
{
    std::int64_t n = 0;
    for (const RowRange& r : ranges)
        n += r.count;
    return n;
}

std::int64_t Insertion::shifted(std::int64_t oldRow) const
{
    std::int64_t before = 0;
    for (const RowRange& r : ranges) {
        if (oldRow < r.first - before)
            break;
        before += r.count;
    }
    return oldRow + before;
}

MergedOrder::MergedOrder(int logs) : latest_(static_cast<std::size_t>(std::max(0, logs)))
{
    if (logs < 1)
        throw std::invalid_argument("a merged order needs at least one log");
    keys_.resize(static_cast<std::size_t>(logs));
    marks_.assign(static_cast<std::size_t>(logs), 0);
}

MergedOrder::~MergedOrder() = default;
MergedOrder::MergedOrder(MergedOrder&&) noexcept = default;
MergedOrder& MergedOrder::operator=(MergedOrder&&) noexcept = default;

std::int64_t MergedOrder::lineCount(int log) const
{
    return keys_[static_cast<std::size_t>(log)].size();
}

std::int64_t MergedOrder::keyOf(int log, std::int64_t line) const
{
    return keys_[static_cast<std::size_t>(log)].at(line);
}

void MergedOrder::checkLog(int log) const
{
    if (log < 0 || log >= logs())
        throw std::out_of_range("no such log in the merged order");
}

Insertion MergedOrder::append(int log, std::span<const std::optional<std::int64_t>> times)
{
    checkLog(log);
    Insertion result;
    if (times.empty())
        return result;
    LogKeys& own = keys_[static_cast<std::size_t>(log)];
    std::optional<std::int64_t>& latest = latest_[static_cast<std::size_t>(log)];
    const std::int64_t first = own.size();
    for (const std::optional<std::int64_t>& t : times) {
        if (t && (!latest || *t > *latest))
            latest = t;
        own.push(latest.value_or(EarliestTime));
    }

    // Where each new line goes: a merge of the new keys with the other logs' keys from the
    // first new key on. Lines that no other log's row separates form one inserted range.
    std::vector<std::int64_t> pos(static_cast<std::size_t>(logs()));
    const std::int64_t firstKey = own.at(first);
    std::int64_t others = 0;
    for (int i = 0; i < logs(); ++i)
        if (i != log) {
            pos[static_cast<std::size_t>(i)] = keys_[static_cast<std::size_t>(i)].bound(firstKey, i < log);
            others += pos[static_cast<std::size_t>(i)];
        }
    for (std::int64_t line = first; line < own.size(); ++line) {
        const std::int64_t key = own.at(line);
        for (int i = 0; i < logs(); ++i) {
            if (i == log)
                continue;
            const LogKeys& k = keys_[static_cast<std::size_t>(i)];
            std::int64_t& p = pos[static_cast<std::size_t>(i)];
            const std::int64_t from = p;
            while (p < k.size() && (k.at(p) < key || (i < log && k.at(p) == key)))
                ++p;
            others += p - from;
        }
        const std::int64_t row = line + others;
        if (!result.ranges.empty() && result.ranges.back().first + result.ranges.back().count == row)
            ++result.ranges.back().count;
        else
            result.ranges.push_back({row, 1});
    }
    rows_ += own.size() - first;
    rebuildFrom(result.ranges.front().first);
    return result;
}

std::int64_t MergedOrder::relist(int log)
{
    checkLog(log);
    LogKeys& own = keys_[static_cast<std::size_t>(log)];
    const std::int64_t first = own.size() > 0 ? rowOf(log, 0) : rows_;
    rows_ -= own.size();
    own.clear();
    latest_[static_cast<std::size_t>(log)].reset();
    rebuildFrom(first);
    return first;
}

std::optional<MergedOrder> MergedOrder::fromKeys(std::vector<LogKeys> keys, const std::atomic<bool>* cancel)
{
    MergedOrder order(static_cast<int>(keys.size()));
    order.keys_ = std::move(keys);
    for (std::size_t i = 0; i < order.keys_.size(); ++i) {
        const LogKeys& k = order.keys_[i];
        // A log's last key is its largest time so far, or EarliestTime while it has none.
        if (!k.empty() && k.back() != EarliestTime)
            order.latest_[i] = k.back();
        order.rows_ += k.size();
    }
    if (!order.buildMarks(cancel))
        return std::nullopt;
    return order;
}

bool MergedOrder::buildMarks(const std::atomic<bool>* cancel)
{
    const std::size_t k = keys_.size();
    const std::int64_t marks = rows_ / Stride + 1;
    marks_.assign(static_cast<std::size_t>(marks) * k, 0);
    // The rows split at keys of the longest log: every row with a smaller key comes before the
    // split, so each piece starts from the logs' lines below its key and walks on its own.
    std::size_t longest = 0;
    for (std::size_t i = 1; i < k; ++i)
        if (keys_[i].size() > keys_[longest].size())
            longest = i;
    constexpr std::int64_t kRowsPerPiece = std::int64_t{1} << 21;
    const auto pieces = static_cast<std::int64_t>(
        std::clamp<std::int64_t>(std::min<std::int64_t>(std::thread::hardware_concurrency(), 4), 1,
                                 std::max<std::int64_t>(1, rows_ / kRowsPerPiece)));
    std::vector<std::vector<std::int64_t>> starts(static_cast<std::size_t>(pieces + 1), std::vector<std::int64_t>(k, 0));
    std::vector<std::int64_t> firstRows(static_cast<std::size_t>(pieces + 1), 0);
    for (std::int64_t p = 1; p <= pieces; ++p) {
        std::vector<std::int64_t>& start = starts[static_cast<std::size_t>(p)];
        if (p == pieces) {
            for (std::size_t i = 0; i < k; ++i)
                start[i] = keys_[i].size();
        } else {
            const LogKeys& split = keys_[longest];
            const std::int64_t key = split.at(split.size() * p / pieces);
            for (std::size_t i = 0; i < k; ++i)
                start[i] = keys_[i].bound(key, false);
        }
        for (std::size_t i = 0; i < k; ++i)
            firstRows[static_cast<std::size_t>(p)] += start[i];
    }
    // A piece writes the marks of the rows m * Stride in [its first row, the next piece's).
    std::atomic<bool> stopped{false};
    const auto walkPiece = [&](std::int64_t p) {
        const std::int64_t last = firstRows[static_cast<std::size_t>(p + 1)];
        std::int64_t at = firstRows[static_cast<std::size_t>(p)];
        Walk walk(keys_, starts[static_cast<std::size_t>(p)].data());
        for (;;) {
            if (at % Stride == 0 && (at < last || p + 1 == pieces))
                std::copy(walk.positions().begin(), walk.positions().end(),
                          marks_.begin() + (at / Stride) * static_cast<std::ptrdiff_t>(k));
            if (at >= last)
                return;
            if (at % (1024 * Stride) == 0 && cancel && cancel->load(std::memory_order_relaxed)) {
                stopped = true;
                return;
            }
            std::int64_t run = 0;
            walk.next(std::min(Stride - at % Stride, last - at), run);
            at += run;
        }
    };
    std::vector<std::thread> helpers;
    for (std::int64_t p = 1; p < pieces; ++p)
        helpers.emplace_back(walkPiece, p);
    walkPiece(0);
    for (std::thread& t : helpers)
        t.join();
    return !stopped;
}

void MergedOrder::rebuildFrom(std::int64_t row)
{
    // The mark of row m * Stride depends only on the rows before it.
    const std::size_t k = keys_.size();
    const std::size_t kept = std::min(static_cast<std::size_t>(row / Stride), marks_.size() / k - 1) + 1;
    marks_.resize(kept * k);
    // Grown by an eighth at a time, not doubled: the positions are part of what a merged line costs.
    const std::size_t needed = (static_cast<std::size_t>(rows_ / Stride) + 1) * k;
    if (marks_.capacity() < needed)
        marks_.reserve(needed + needed / 8);
    Walk walk(keys_, marks_.data() + (kept - 1) * k);
    std::int64_t at = static_cast<std::int64_t>(kept - 1) * Stride;
    while (at < rows_) {
        std::int64_t run = 0;
        walk.next(Stride - at % Stride, run);
        at += run;
        if (at % Stride == 0)
            marks_.insert(marks_.end(), walk.positions().begin(), walk.positions().end());
    }
}

RowSource MergedOrder::at(std::int64_t row) const
{
    if (row < 0 || row >= rows_)
        throw std::out_of_range("merged row out of range");
    const std::size_t mark = static_cast<std::size_t>(row / Stride);
    Walk walk(keys_, marks_.data() + mark * keys_.size());
    std::int64_t left = row - static_cast<std::int64_t>(mark) * Stride;
    for (;;) {
        std::int64_t run = 0;
        const int log = walk.next(left + 1, run);
        if (run > left)
            return {log, walk.positions()[static_cast<std::size_t>(log)] - run + left};
        left -= run;
    }
}

std::int64_t MergedOrder::rowIn(const std::vector<LogKeys>& keys, int log, std::int64_t line)
{
    if (log < 0 || log >= static_cast<int>(keys.size()) || line < 0 || line >= keys[static_cast<std::size_t>(log)].size())
        return -1;
    // The line's own log before it, and the other logs' lines in front of its key.
    const std::int64_t key = keys[static_cast<std::size_t>(log)].at(line);
    std::int64_t row = line;
    for (int i = 0; i < static_cast<int>(keys.size()); ++i)
        if (i != log)
            row += keys[static_cast<std::size_t>(i)].bound(key, i < log);
    return row;
}

std::size_t MergedOrder::memoryBytes() const
{
    std::size_t bytes = marks_.capacity() * sizeof(std::int64_t) + latest_.capacity() * sizeof(latest_[0]);
    for (const LogKeys& k : keys_)
        bytes += k.memoryBytes() + sizeof(LogKeys);
    return bytes;
}

} // namespace merge
