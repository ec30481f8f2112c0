#include "OverviewStrip.h"

#include "BinMap.h"
#include "MarkBins.h"
#include "follow/Listing.h"
#include "search/Matcher.h"
#include "textlist/LogView.h"
#include "tools/LogFilter.h"
#include "tools/LogFind.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <algorithm>
#include <utility>

namespace overview {

using textlist::LogView;

namespace {

// A rule's colour as a mark: its hue, strong enough to see in a few pixels on a light strip
// and on a dark one (the list's pale line backgrounds would all but vanish).
QColor markColour(const highlight::HighlightRule& rule)
{
    const QColor source = rule.background.isValid() ? rule.background : rule.foreground;
    if (!source.isValid())
        return {};
    const float saturation = source.hslSaturationF();
    return QColor::fromHslF(std::max(0.0f, source.hslHueF()), saturation, 0.55f);
}

QColor mixed(const QColor& a, const QColor& b, qreal towardB)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * towardB, a.greenF() + (b.greenF() - a.greenF()) * towardB,
                            a.blueF() + (b.blueF() - a.blueF()) * towardB);
}

// 1204 -> "1,204".
QString grouped(std::int64_t n)
{
    QString digits = QString::number(n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return digits;
}

// Hovering counts the lines of one bin; past this many it says "more than".
constexpr std::int64_t kCountLimit = 100000;

} // namespace

OverviewStrip::OverviewStrip(LogView* view, follow::Listing* listing, tools::LogFind* find, tools::LogFilter* filter)
    : QWidget(view), view_(view), listing_(listing), find_(find), filter_(filter), lineJob_(this), rowJob_(this), lookJob_(this)
{
    hide();
    setCursor(Qt::PointingHandCursor);
    refreshTimer_.setSingleShot(true);
    refreshTimer_.setInterval(10);
    connect(&refreshTimer_, &QTimer::timeout, this, &OverviewStrip::refresh);
    tailTimer_.setSingleShot(true);
    tailTimer_.setInterval(kTailEveryMs);
    connect(&tailTimer_, &QTimer::timeout, this, [this] {
        if (lineJob_.isRunning())
            tailDue_ = true;
        else if (listing_->lines().end() > stretch_.end)
            startTail();
    });
    rowsTimer_.setSingleShot(true);
    rowsTimer_.setInterval(kTailEveryMs);
    connect(&rowsTimer_, &QTimer::timeout, this, &OverviewStrip::startRows);
    lineJob_.onFinished = [this](const RuleCount& count) { onCounted(count); };
    rowJob_.onFinished = [this](const RuleCount& count) { onRowsCounted(count); };
    lookJob_.onFinished = [this](const Look& found) { onLooked(found); };

    connect(listing_, &follow::Listing::cleared, this, &OverviewStrip::onCleared);
    connect(listing_, &follow::Listing::appended, this, &OverviewStrip::onAppended);
    // The lines read otherwise now: the rules' lines are counted again.
    connect(listing_, &follow::Listing::goneLinesChanged, this, [this] {
        if (!lineJob_.isRunning())
            startFull();
    });
    connect(view_, &LogView::shownTextChanged, this, &OverviewStrip::startFull);
    // A paint of the list follows any change of its rows (a filter found more, or switched).
    connect(view_, &LogView::painted, this, [this] {
        if (basis() != binned_)
            scheduleRefresh();
        if (anyRule_ && (view_->rowMap() != rowsOf_ || (rowsOf_ && rowsOf_->covered() != rowsCovered_)))
            rowsChanged(view_->rowMap() != rowsOf_);
    });
    if (find_)
        connect(find_, &tools::LogFind::matchesChanged, this, &OverviewStrip::scheduleRefresh);
    if (filter_) {
        connect(filter_, &tools::LogFilter::showChanged, this, &OverviewStrip::scheduleRefresh);
        connect(filter_, &tools::LogFilter::contextChanged, this, &OverviewStrip::scheduleRefresh);
        connect(filter_, &tools::LogFilter::rowsReset, this, [this] { rowsChanged(true); });
        connect(filter_, &tools::LogFilter::rowsDecided, this, [this] { rowsChanged(false); });
    }
    view_->installEventFilter(this);
    view_->viewport()->installEventFilter(this);
    view_->verticalScrollBar()->installEventFilter(this);
}

void OverviewStrip::setRules(const std::vector<highlight::HighlightRule>& rules)
{
    rules_.clear();
    anyRule_ = false;
    for (const highlight::HighlightRule& rule : rules) {
        rules_.push_back({rule.pattern, markColour(rule)});
        anyRule_ = anyRule_ || (rules_.back().colour.isValid() && search::Matcher(rule.pattern).usable());
    }
    startFull();
}

int OverviewStrip::ruleAt(int bin) const
{
    return bin >= 0 && bin < bins() ? ruleBins_[static_cast<std::size_t>(bin)] : -1;
}

bool OverviewStrip::findAt(int bin) const
{
    return bin >= 0 && bin < static_cast<int>(findBins_.size()) && findBins_[static_cast<std::size_t>(bin)];
}

bool OverviewStrip::wanted() const
{
    return anyRule_ || (find_ && find_->matchCount() > 0);
}

std::size_t OverviewStrip::memoryBytes() const
{
    std::size_t looked = 0;
    if (looked_)
        for (const std::vector<std::int64_t>& lines : looked_->lines)
            looked += lines.capacity() * sizeof(std::int64_t);
    return lineBins_.memoryBytes() + rowBins_.memoryBytes() + looked + ruleBins_.capacity() * sizeof(std::int16_t) +
           findBins_.capacity() / 8;
}

std::vector<search::Pattern> OverviewStrip::patterns() const
{
    std::vector<search::Pattern> out;
    for (const Rule& rule : rules_)
        out.push_back(rule.colour.isValid() ? rule.pattern : search::Pattern{});
    return out;
}

// Rule lines, by the list's lines ------------------------------------------------------------

void OverviewStrip::startFull()
{
    lineJob_.cancel();
    lookJob_.cancel();
    looked_.reset();
    tailTimer_.stop();
    tailDue_ = false;
    lineBins_ = RuleBins(static_cast<int>(rules_.size()));
    tailLine_ = 0;
    rowsChanged(true);
    scheduleRefresh();
    const lines::FileLines& lines = listing_->lines();
    stretch_ = lines::ListedStretch::of(lines);
    if (!anyRule_ || lines.lineCount() == 0 || stretch_.path.empty())
        return; // the first listing starts the count
    startTail();
}

void OverviewStrip::startTail()
{
    const lines::FileLines& lines = listing_->lines();
    stretch_.end = lines.end();
    // From the bin of the last line counted, which may have grown.
    CountRequest request = resumeRequest(lineBins_, lines.index(), tailLine_);
    request.snapshot = lines.snapshot(request.range.line);
    startCount(std::move(request));
}

void OverviewStrip::startCount(CountRequest request)
{
    request.patterns = patterns();
    request.escapes = view_->escapes();
    countFrom_ = request.fromRow;
    lineJob_.start([request = std::move(request)](const std::atomic<bool>& cancel, const std::function<void(int&&)>&) {
        return countRules(request, cancel);
    });
}

void OverviewStrip::onCounted(const RuleCount& count)
{
    const bool due = tailDue_;
    tailDue_ = false;
    if (!count.scan.complete)
        return; // the file changed under the count: its relisting counts again
    takeCount(lineBins_, count.bins, countFrom_);
    tailLine_ = count.scan.tailLine;
    looked_.reset();
    scheduleRefresh();
    if (due && listing_->lines().end() > stretch_.end)
        startTail();
}

void OverviewStrip::onCleared()
{
    lineJob_.cancel();
    lookJob_.cancel();
    looked_.reset();
    tailTimer_.stop();
    tailDue_ = false;
    lineBins_ = RuleBins(static_cast<int>(rules_.size()));
    tailLine_ = 0;
    stretch_ = {};
    rowsChanged(true);
    scheduleRefresh();
}

void OverviewStrip::onAppended()
{
    if (!anyRule_) {
        scheduleRefresh();
        return;
    }
    const lines::FileLines& lines = listing_->lines();
    if (!stretch_.continuedBy(lines)) {
        startFull(); // another stretch is listed now
        return;
    }
    scheduleRefresh();
    if (lines.end() == stretch_.end || tailTimer_.isActive())
        return;
    if (lineJob_.isRunning())
        tailDue_ = true;
    else
        tailTimer_.start();
}

// Rule lines, by the filter's rows -----------------------------------------------------------

void OverviewStrip::rowsChanged(bool reset)
{
    rowsReset_ = rowsReset_ || reset;
    if (reset) {
        rowJob_.cancel();
        rowBins_ = RuleBins(static_cast<int>(rules_.size()));
        rowsOf_ = nullptr;
        rowsCovered_ = 0;
        looked_.reset();
        scheduleRefresh();
    }
    if (!view_->rowMap() || !anyRule_)
        return;
    if (rowJob_.isRunning())
        rowsDue_ = true;
    else if (!rowsTimer_.isActive())
        rowsTimer_.start(reset ? 0 : kTailEveryMs);
}

void OverviewStrip::startRows()
{
    const search::RowMap* map = view_->rowMap();
    const lines::FileLines& lines = listing_->lines();
    if (!map || !anyRule_)
        return;
    const search::RowMap* counted = std::exchange(rowsOf_, map);
    const std::int64_t countedCovered = std::exchange(rowsCovered_, map->covered());
    if (lines.lineCount() == 0 || lines.path().empty())
        return; // counted from the start once there are lines
    auto rows = std::make_shared<const search::RowMap>(*map);
    const std::int64_t listLines = lines.lineCount();
    const std::int64_t rowCount = rows->rowCount(listLines);
    std::int64_t fromRow = 0;
    if (!rowsReset_ && counted == map) {
        // Rows are only added at the end, but the lines the filter decided last may be decided
        // again (the open last line grew), with the context around them.
        const std::int64_t again = countedCovered - 1 - search::RowMap::kMaxContext;
        fromRow = std::min(rowBins_.rows(), again <= 0 ? 0 : rows->nearestRow(again, listLines));
        fromRow = rowBins_.firstRow(rowBins_.binOf(std::max<std::int64_t>(0, fromRow)));
        if (fromRow > rowCount)
            fromRow = 0;
    }
    if (fromRow == 0)
        rowBins_ = RuleBins(static_cast<int>(rules_.size()));
    rowsReset_ = false;
    rowsFrom_ = fromRow;
    if (fromRow >= rowCount && rowBins_.rows() >= rowCount)
        return;
    CountRequest request;
    request.patterns = patterns();
    request.escapes = view_->escapes();
    request.lines = listLines;
    request.fromLine = fromRow < rowCount ? rows->lineAt(fromRow) : listLines;
    const lines::LineIndex::LineStart start = lines.index().checkpointOf(request.fromLine);
    request.range = {start.offset, start.line, lines.end()};
    request.snapshot = lines.snapshot(start.line);
    request.rows = std::move(rows);
    request.fromRow = fromRow;
    rowJob_.start([request = std::move(request)](const std::atomic<bool>& cancel, const std::function<void(int&&)>&) {
        return countRules(request, cancel);
    });
}

void OverviewStrip::onRowsCounted(const RuleCount& count)
{
    if (count.scan.complete) {
        takeCount(rowBins_, count.bins, rowsFrom_);
        looked_.reset();
        scheduleRefresh();
    } else {
        rowsReset_ = true;
    }
    if (rowsDue_) {
        rowsDue_ = false;
        rowsTimer_.start(kTailEveryMs);
    }
}

// Bins -------------------------------------------------------------------------------------

QRect OverviewStrip::binArea() const
{
    const QScrollBar* bar = view_->verticalScrollBar();
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.subControls = QStyle::SC_All;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.state &= ~QStyle::State_Horizontal;
    const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
    if (!bar->isVisibleTo(view_) || groove.height() <= 0)
        return rect();
    const int top = bar->mapTo(view_, QPoint(0, 0)).y() - y();
    return QRect(0, top + groove.top(), width(), groove.height()).intersected(rect());
}

BinMap OverviewStrip::binMap() const
{
    return BinMap(ShownRows(view_->rowMap(), view_->lineCount()).count(), isHidden() ? 0 : binArea().height());
}

OverviewStrip::Basis OverviewStrip::basis() const
{
    Basis b;
    b.lines = view_->lineCount();
    b.rows = view_->rowCount();
    const search::RowMap* map = view_->rowMap();
    b.rowMap = map;
    if (map) {
        b.covered = map->covered();
        b.context = map->context();
        b.show = static_cast<int>(map->show());
    }
    b.matches = find_ ? find_->matchCount() : 0;
    b.pixels = isHidden() ? 0 : binArea().height();
    return b;
}

void OverviewStrip::scheduleRefresh()
{
    if (!refreshTimer_.isActive())
        refreshTimer_.start();
}

void OverviewStrip::refresh()
{
    refreshTimer_.stop();
    const bool want = wanted();
    if (want == isHidden()) {
        view_->setRightMargin(want ? kWidth : 0);
        setVisible(want);
        place();
    }
    binned_ = basis();
    ruleBins_.clear();
    findBins_.clear();
    if (!want)
        return;
    const BinMap map = binMap();
    const ShownRows shown(view_->rowMap(), view_->lineCount());
    ruleBins_.assign(static_cast<std::size_t>(map.pixels()), -1);
    findBins_.assign(static_cast<std::size_t>(map.pixels()), false);
    const RuleBins& counts = view_->rowMap() ? rowBins_ : lineBins_;
    for (int rule = 0; rule < counts.rules() && !map.empty(); ++rule) {
        if (!rules_[static_cast<std::size_t>(rule)].colour.isValid())
            continue;
        // Rules in order: where several have lines, the first one's colour shows. A bin of
        // counts marks every pixel its rows touch.
        for (int b = 0; b < counts.bins() && counts.firstRow(b) < map.rows(); ++b) {
            if (counts.count(b, rule) == 0)
                continue;
            const int last = map.lastPixel(std::min(counts.endRow(b), map.rows()) - 1);
            for (int p = map.firstPixel(counts.firstRow(b)); p <= last; ++p) {
                std::int16_t& bin = ruleBins_[static_cast<std::size_t>(p)];
                if (bin < 0)
                    bin = static_cast<std::int16_t>(rule);
            }
        }
    }
    if (find_ && find_->matchCount() > 0) {
        const tools::LogFind* find = find_;
        markBins(map, shown, [find](std::int64_t line) { return find->nextMatchLine(line); },
                 [this](int p) { findBins_[static_cast<std::size_t>(p)] = true; });
    }
    update();
}

QString OverviewStrip::describe(int bin)
{
    const BinMap map = binMap();
    if (map.empty() || bin < 0 || bin >= map.pixels())
        return {};
    if (anyRule_ && (lookBin_ != bin || lookBasis_ != basis() || !looked_)) {
        if (lookBin_ != bin || lookBasis_ != basis() || !lookJob_.isRunning())
            look(bin, Then::Nothing);
        return {};
    }
    const ShownRows shown(view_->rowMap(), view_->lineCount());
    const std::int64_t first = map.firstRow(bin);
    const std::int64_t end = map.endRow(bin);
    const std::int64_t firstLine = view_->fileLineNumber(shown.lineAt(first));
    const std::int64_t lastLine = view_->fileLineNumber(shown.lineAt(end - 1));
    QStringList parts;
    parts << (firstLine == lastLine ? tr("Line %1").arg(grouped(firstLine))
                                    : tr("Lines %1–%2").arg(grouped(firstLine), grouped(lastLine)))
                 .toHtmlEscaped();
    const auto counted = [](std::int64_t n) {
        return n >= kCountLimit ? tr("more than %1").arg(grouped(kCountLimit - 1)) : grouped(n);
    };
    if (find_ && find_->matchCount() > 0) {
        const tools::LogFind* find = find_;
        const std::int64_t n =
            countMarked(shown, [find](std::int64_t line) { return find->nextMatchLine(line); }, first, end, kCountLimit);
        if (n > 0)
            parts << (n == 1 ? tr("1 match") : tr("%1 matches").arg(counted(n))).toHtmlEscaped();
    }
    for (std::size_t i = 0; looked_ && i < rules_.size() && i < looked_->counts.size(); ++i) {
        const std::int64_t n = looked_->counts[i];
        if (!rules_[i].colour.isValid() || n == 0)
            continue;
        parts << QStringLiteral("<span style=\"color:%1\">&#9632;</span> %2")
                     .arg(rules_[i].colour.name(),
                          (n == 1 ? tr("1 line: %1").arg(rules_[i].pattern.text)
                                  : tr("%1 lines: %2").arg(counted(n), rules_[i].pattern.text))
                              .toHtmlEscaped());
    }
    return QStringLiteral("<qt>") + parts.join(QStringLiteral("<br>")) + QStringLiteral("</qt>");
}

// The lines of one bin ---------------------------------------------------------------------

void OverviewStrip::look(int bin, Then then)
{
    const BinMap map = binMap();
    const lines::FileLines& lines = listing_->lines();
    then_ = then;
    if (map.empty() || bin < 0 || bin >= map.pixels())
        return;
    if (lookBin_ == bin && lookBasis_ == basis() && (looked_ || lookJob_.isRunning())) {
        if (looked_)
            onLooked(*looked_);
        return; // found already, or being found
    }
    lookJob_.cancel();
    looked_.reset();
    lookBin_ = bin;
    lookBasis_ = basis();
    const ShownRows shown(view_->rowMap(), view_->lineCount());
    const std::int64_t firstLine = shown.lineAt(map.firstRow(bin));
    const std::int64_t lastLine = shown.lineAt(map.endRow(bin) - 1);
    if (!anyRule_ || lines.lineCount() == 0 || lines.path().empty() || lastLine >= lines.lineCount()) {
        Look none;
        none.lines.resize(rules_.size());
        none.counts.assign(rules_.size(), 0);
        looked_ = std::move(none);
        onLooked(*looked_);
        return;
    }
    const lines::LineIndex::LineStart start = lines.index().checkpointOf(firstLine);
    const std::optional<lines::LineIndex::LineStart> stop = lines.index().checkpointAfter(lastLine);
    const search::SearchRange range{start.offset, start.line, stop ? stop->offset : lines.end(), stop ? stop->line : -1};
    // With a filter the lines are kept, for the window to tell which it shows; else the first.
    const bool keep = view_->rowMap() != nullptr;
    lookJob_.start([patterns = patterns(), snapshot = lines.snapshot(start.line), range, escapes = view_->escapes(),
                    firstLine, lastLine, keep](const std::atomic<bool>& cancel, const std::function<void(int&&)>&) {
        Look found;
        found.lines.resize(patterns.size());
        found.counts.assign(patterns.size(), 0);
        scanRules(patterns, snapshot, range, escapes, cancel, [&](std::int64_t line, int rule) {
            if (line < firstLine || line > lastLine)
                return;
            const auto r = static_cast<std::size_t>(rule);
            auto& kept = found.lines[r];
            if (found.counts[r] < kLookLimit && (keep || kept.empty()))
                kept.push_back(line);
            found.counts[r] = std::min(kLookLimit, found.counts[r] + 1);
        });
        return found;
    });
}

void OverviewStrip::onLooked(const Look& found)
{
    if (!looked_ || &found != &*looked_)
        looked_ = found;
    // The lines of the bin the list shows, up to the limit of each rule.
    const search::RowMap* map = view_->rowMap();
    const std::int64_t listLines = view_->lineCount();
    for (std::size_t i = 0; i < looked_->lines.size() && !looked_->settled; ++i) {
        std::vector<std::int64_t>& lines = looked_->lines[i];
        if (map) {
            lines.erase(std::remove_if(lines.begin(), lines.end(),
                                       [&](std::int64_t line) { return map->rowOf(line, listLines) < 0; }),
                        lines.end());
            looked_->counts[i] = static_cast<std::int64_t>(lines.size());
            lines.resize(std::min<std::size_t>(1, lines.size())); // the first is all that is kept
            lines.shrink_to_fit();
        }
    }
    looked_->settled = true;
    const Then then = std::exchange(then_, Then::Nothing);
    if (then == Then::Show)
        showLineOf(lookBin_, thenFind_);
    else if (then == Then::Tell && underMouse()) {
        const QString text = describe(lookBin_);
        if (!text.isEmpty())
            QToolTip::showText(tellAt_, text, this);
    }
}

void OverviewStrip::showLineOf(int bin, bool findFirst)
{
    const BinMap map = binMap();
    if (map.empty() || bin < 0 || bin >= map.pixels())
        return;
    const ShownRows shown(view_->rowMap(), view_->lineCount());
    const std::int64_t first = map.firstRow(bin);
    const std::int64_t end = map.endRow(bin);
    // The line to show: the first of the rule whose colour marks the bin, or the find's first
    // match there when the find's column was clicked (or no rule marks it).
    std::int64_t row = -1;
    const auto findRow = [&] {
        if (!find_ || find_->matchCount() == 0)
            return std::int64_t{-1};
        const std::int64_t line = find_->nextMatchLine(shown.lineAt(first));
        const std::int64_t r = line < 0 ? -1 : shown.rowFrom(line);
        return r >= 0 && r < end && shown.lineAt(r) == line ? r : -1;
    };
    if (findFirst)
        row = findRow();
    const int rule = ruleAt(bin);
    if (row < 0 && rule >= 0 && looked_ && static_cast<std::size_t>(rule) < looked_->lines.size() &&
        !looked_->lines[static_cast<std::size_t>(rule)].empty()) {
        const std::int64_t line = looked_->lines[static_cast<std::size_t>(rule)].front();
        row = view_->rowMap() ? view_->rowMap()->rowOf(line, view_->lineCount()) : line;
    }
    if (row < 0)
        row = findRow();
    if (row < 0)
        return;
    const std::int64_t page = std::max(1, view_->viewport()->height() / std::max(1, view_->rowHeight()));
    const std::int64_t top = view_->topRow();
    if (row < top || row >= top + page)
        view_->scrollToRow(row - page / 2); // the row in the middle of the list
}

// Placing, painting, input -----------------------------------------------------------------

void OverviewStrip::place()
{
    const QRect list = view_->viewport()->geometry();
    const QScrollBar* bar = view_->verticalScrollBar();
    if (bar->isVisibleTo(view_)) {
        const QPoint at = bar->mapTo(view_, QPoint(0, 0));
        setGeometry(list.right() + 1, at.y(), kWidth, bar->height());
    } else {
        setGeometry(list.right() + 1, list.top(), kWidth, list.height());
    }
    scheduleRefresh();
}

bool OverviewStrip::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
        if (!isHidden() || watched == view_)
            place();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void OverviewStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor base = palette().color(QPalette::Base);
    const QColor text = palette().color(QPalette::Text);
    const QColor back = mixed(base, text, 0.06);
    painter.fillRect(rect(), back);
    painter.fillRect(QRect(0, 0, 1, height()), mixed(base, text, 0.25));

    const QRect area = binArea();
    // Rules on the left, the find's matches on the right. A run of bins of one colour is one
    // rectangle, drawn a few pixels tall at least so that a single line shows; the first
    // rule's runs are drawn last, on top of the others'.
    const int ruleLeft = 2;
    const int ruleWidth = (width() - ruleLeft - 1) / 2;
    const int findLeft = ruleLeft + ruleWidth + 1;
    const int findWidth = width() - findLeft - 1;
    const auto markRect = [&area](int left, int w, int from, int to, int least) {
        const int h = std::max(to - from, least);
        const int top = std::clamp(area.top() + from - (h - (to - from)) / 2, area.top(), area.bottom() + 1 - h);
        return QRect(left, top, w, h);
    };
    struct Run {
        int rule;
        int from;
        int to;
    };
    std::vector<Run> runs;
    for (int b = 0; b < bins();) {
        const int rule = ruleBins_[static_cast<std::size_t>(b)];
        int e = b + 1;
        while (e < bins() && ruleBins_[static_cast<std::size_t>(e)] == rule)
            ++e;
        if (rule >= 0)
            runs.push_back({rule, b, e});
        b = e;
    }
    std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.rule > b.rule; });
    for (const Run& run : runs) {
        QColor colour = rules_[static_cast<std::size_t>(run.rule)].colour;
        if (colour.hslSaturationF() < 0.15f)
            colour = mixed(back, colour, 0.4); // a grey rule (debug, trace) stays in the background
        painter.fillRect(markRect(ruleLeft, ruleWidth, run.from, run.to, 2), colour);
    }
    const QColor findColour = palette().color(QPalette::Highlight);
    const int findBins = static_cast<int>(findBins_.size());
    for (int b = 0; b < findBins;) {
        if (!findBins_[static_cast<std::size_t>(b)]) {
            ++b;
            continue;
        }
        int e = b + 1;
        while (e < findBins && findBins_[static_cast<std::size_t>(e)])
            ++e;
        painter.fillRect(markRect(findLeft, findWidth, b, e, 3), findColour);
        b = e;
    }
}

void OverviewStrip::goTo(int y)
{
    const BinMap map = binMap();
    if (map.empty())
        return;
    const std::int64_t row = map.rowAt(y - binArea().top());
    const std::int64_t page = std::max(1, view_->viewport()->height() / std::max(1, view_->rowHeight()));
    view_->scrollToRow(row - page / 2); // the row in the middle of the list
}

void OverviewStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    goTo(at.y());
    // Then one of the bin's marked lines, once found, unless the list shows one already.
    const int bin = std::clamp(at.y() - binArea().top(), 0, std::max(0, bins() - 1));
    thenFind_ = at.x() > 2 + (width() - 3) / 2;
    look(bin, Then::Show);
}

void OverviewStrip::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) {
        then_ = Then::Nothing; // dragged: the list follows the mouse
        goTo(event->position().toPoint().y());
    }
}

bool OverviewStrip::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int bin = help->pos().y() - binArea().top();
        const QString text = describe(bin);
        if (!text.isEmpty()) {
            QToolTip::showText(help->globalPos(), text, this);
        } else if (lookJob_.isRunning() && lookBin_ == bin) {
            tellAt_ = help->globalPos(); // told once the bin's lines are found
            then_ = Then::Tell;
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

} // namespace overview
