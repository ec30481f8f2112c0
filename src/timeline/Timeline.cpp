/*
 * Counts a log's lines into time buckets on a worker, and narrows the filter to a span of time.
 * Signals of the listing, view and filter reach ask(), which notes in due_ whether everything or
 * only the tail is to be counted. A zero timer then calls start(), which gives the job its own
 * snapshot, rules and state, and finished() takes over the result and starts what became due
 * meanwhile. filterTo() runs apart from this: it searches for the lines at two times, and
 * narrowTo() sets the filter's window from them.
 */
#include "Timeline.h"

#include "follow/Listing.h"
#include "textlist/LogView.h"
#include "highlight/HighlightRules.h"
#include "tools/LogFilter.h"
#include "tools/LogFind.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace timeline {

namespace {

// Whether a pattern is one group, "(...)" or "(?:...)", from its first to its last character.
bool enclosedByOneGroup(const QString& text)
{
    // Matching ends alone are not enough: in "(a)|(b)" the depth is back at 0 after the first
    // group, before the last character, so it is not one group. An escaped character is skipped
    // and cannot open or close one.
    if (!text.startsWith(QLatin1Char('(')) || !text.endsWith(QLatin1Char(')')))
        return false;
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\'))
            ++i;
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth == 0)
            return i == text.size() - 1;
    }
    return false;
}

// A rule's name for the hover: its pattern without the word boundaries and groups that only
// make it match whole words.
QString ruleName(const search::Pattern& p)
{
    QString text = p.text;
    if (p.regex) {
        // For example "\b(ERROR|FATAL)\b" loses its boundaries, then its group, and becomes
        // "ERROR, FATAL".
        text.remove(QStringLiteral("\\b"));
        text.remove(QRegularExpression(QStringLiteral("^\\^|\\$$")));
        if (enclosedByOneGroup(text))
            text = text.mid(text.startsWith(QStringLiteral("(?:")) ? 3 : 1).chopped(1);
        text.replace(QLatin1Char('|'), QStringLiteral(", "));
    }
    return text;
}

} // namespace

Timeline::Timeline(textlist::LogView* view, follow::Listing* listing, tools::LogFilter* filter,
                   const highlight::LineHighlighter* highlights)
    : TimelineModel(view), view_(view), listing_(listing), filter_(filter), highlights_(highlights), job_(this),
      narrowing_(new tools::GoToTimeSearch(listing, this))
{
    connect(narrowing_, &tools::GoToTimeSearch::found, this, &Timeline::narrowTo);
    connect(narrowing_, &tools::GoToTimeSearch::slow, this, [this] { emit narrowingBusy(true); });
    connect(narrowing_, &tools::GoToTimeSearch::dropped, this, [this] { emit narrowingBusy(false); });
    soon_.setSingleShot(true);
    soon_.setInterval(0);
    connect(&soon_, &QTimer::timeout, this, &Timeline::start);
    job_.onProgress = [this](TimeBuckets&& b) {
        // While a tail is counted, the last finished buckets stay on show until finished()
        // replaces them.
        if (!runningTail_) {
            buckets_ = std::move(b);
            emit changed();
        }
    };
    job_.onFinished = [this](const TimelineOutcome& o) { finished(o); };
    connect(listing_, &follow::Listing::cleared, this, [this] { ask(Due::All); });
    connect(listing_, &follow::Listing::appended, this, [this] { ask(Due::Tail); });
    connect(view, &textlist::LogView::shownTextChanged, this, [this] { ask(Due::All); });
    connect(listing_, &follow::Listing::goneLinesChanged, this, [this] { ask(Due::All); });
    if (filter) {
        connect(filter, &tools::LogFilter::rowsReset, this, [this] { ask(Due::All); });
        connect(filter, &tools::LogFilter::rowsDecided, this, [this] { ask(Due::Tail); });
    }
}

void Timeline::filterTo(std::int64_t fromMicros, std::int64_t toMicros)
{
    if (!filter_ || view_->lineCount() == 0 || toMicros <= fromMicros)
        return;
    // Kept for the label narrowTo() makes, since the search answers later through a signal.
    narrowFrom_ = fromMicros;
    narrowTo_ = toMicros;
    narrowing_->start({fromMicros, toMicros}, context(), tools::TimeSearchWay::Binary);
}

void Timeline::narrowTo(const tools::TimesFound& found)
{
    emit narrowingBusy(false);
    if (!found.error.isEmpty() || found.lines.size() != 2)
        return; // a log that cannot be read stays as it is shown; the list says why when it reads it
    // None at or after the start: lines listed since the search came later, and are the first.
    const std::int64_t fromLine = found.lines[0].value_or(found.lineCount);
    // No line at or after the end time leaves the window open, so it runs on to the last line.
    const std::int64_t toLine = found.lines[1].value_or(search::RowMap::kNoEnd);
    const std::int64_t fromMicros = narrowFrom_;
    const std::int64_t toMicros = narrowTo_;
    // Seconds are shown for both times as soon as one of them is not on a whole minute.
    const bool seconds = fromMicros % 60'000'000 != 0 || toMicros % 60'000'000 != 0;
    const QString a = timeText(fromMicros, seconds);
    QString b = timeText(toMicros, seconds);
    if (b.left(10) == a.left(10))
        b = b.mid(11);
    filter_->setTimeWindow(fromLine, toLine, tr("Time: %1 – %2").arg(a, b));
    // The entry is in the find bar, which shows for it.
    if (auto* find = view_->findChild<tools::LogFind*>(QString(), Qt::FindDirectChildrenOnly))
        find->open();
}

void Timeline::setActive(bool active)
{
    active_ = active;
    // While inactive, ask() only records what is due, so that is caught up on here.
    if (active_ && due_ != Due::None && !job_.isRunning())
        soon_.start();
}

void Timeline::recount()
{
    ask(Due::All);
}

void Timeline::ask(Due due)
{
    // A full count makes the running one worthless, so that is cancelled. A tail never replaces a
    // full count already due, as the full one includes it.
    if (due == Due::All) {
        job_.cancel();
        due_ = Due::All;
    } else if (due_ == Due::None) {
        due_ = Due::Tail;
    }
    if (active_ && !job_.isRunning())
        soon_.start();
}

merge::TimeContext Timeline::context() const
{
    merge::TimeContext c;
    const std::string& path = listing_->lines().path();
    if (!path.empty())
        c.fileModifiedUtc = QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).lastModified().toSecsSinceEpoch();
    return c;
}

void Timeline::start()
{
    if (!active_ || job_.isRunning() || due_ == Due::None)
        return;
    // Without a state there is nothing for a tail to go on from.
    const bool all = due_ == Due::All || !state_;
    // Cleared before the job starts, so that whatever is asked for during the run stays noted for
    // finished().
    due_ = Due::None;
    TimelineRules rules;
    // Entry 0 stands for lines no rule coloured, so rule i has its colour and name at i + 1, and
    // the number of colours is the number of classes.
    colours_.assign(1, QColor());
    names_.assign(1, tr("other"));
    for (const highlight::HighlightRule& r : highlights_->rules()) {
        rules.highlights.push_back(r.pattern);
        colours_.push_back(r.background.isValid() ? r.background : r.foreground);
        names_.push_back(ruleName(r.pattern));
    }
    rules.escapes = view_->escapes();
    // The worker reads its own copy of the row map, as the view's may change while it counts.
    if (filter_ && view_->rowMap())
        rules.shown = std::make_shared<const search::RowMap>(*view_->rowMap());
    if (all) {
        offset_ = QDateTime::currentDateTime().offsetFromUtc();
        state_.emplace(static_cast<int>(colours_.size()), offset_, context());
        counted_ = false;
        buckets_ = state_->buckets;
        emit changed();
    }
    // A copy, so that a tail that is cancelled or fails leaves state_ as it was.
    TimelineState from = *state_;
    runningTail_ = !all;
    // Captures are initialised in the order written, so the snapshot reads from.line before from
    // is moved away.
    job_.start([snapshot = listing_->lines().snapshot(all ? 0 : from.line), from = std::move(from),
                rules = std::move(rules)](const std::atomic<bool>& cancel, const auto& report) mutable {
        try {
            return countTimeline(snapshot, std::move(from), rules, cancel, kCountBlock,
                                 [&report](const TimeBuckets& b) { report(TimeBuckets(b)); });
        } catch (const std::exception&) { // nothing may leave the thread; the log is counted again later
            // An empty outcome is not complete, so finished() keeps the buckets and state it has.
            return TimelineOutcome{};
        }
    });
}

void Timeline::finished(const TimelineOutcome& outcome)
{
    // Only a complete count moves state_ on; the next tail continues from its line.
    if (outcome.complete && outcome.state) {
        buckets_ = outcome.buckets;
        state_ = outcome.state;
        counted_ = true;
        emit changed();
    } else if (due_ == Due::None) {
        due_ = Due::All; // the list changed under it: counted again at the next change
    }
    // ask() does not start the timer while a job runs, so changes noted during the run are started
    // from here.
    if (due_ != Due::None && active_)
        soon_.start();
}

} // namespace timeline
