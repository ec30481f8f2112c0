#include "OverviewStrip.h"

#include "BinMap.h"
#include "MarkBins.h"
#include "search/Matcher.h"
#include "follow/Listing.h"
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

NextMarked nextIn(const search::LineSet& set)
{
    return [&set](std::int64_t line) -> std::int64_t {
        const std::size_t i = set.lowerBound(line);
        return i < set.size() ? set.at(i) : -1;
    };
}

// Hovering counts the lines of one bin; past this many it says "more than".
constexpr std::int64_t kCountLimit = 100000;

} // namespace

OverviewStrip::OverviewStrip(LogView* view, follow::Listing* listing, tools::LogFind* find, tools::LogFilter* filter)
    : QWidget(view), view_(view), listing_(listing), find_(find), filter_(filter), job_(this)
{
    hide();
    setCursor(Qt::PointingHandCursor);
    refreshTimer_.setSingleShot(true);
    refreshTimer_.setInterval(10);
    connect(&refreshTimer_, &QTimer::timeout, this, &OverviewStrip::refresh);
    tailTimer_.setSingleShot(true);
    tailTimer_.setInterval(kTailEveryMs);
    connect(&tailTimer_, &QTimer::timeout, this, [this] {
        if (job_.isRunning())
            tailDue_ = true;
        else if (listing_->lines().end() > stretch_.end)
            startTail();
    });
    job_.onProgress = [this](RuleLines&& found) { onFound(std::move(found)); };
    job_.onFinished = [this](const RuleScanOutcome& outcome) { onFinished(outcome); };

    connect(listing_, &follow::Listing::cleared, this, &OverviewStrip::onCleared);
    connect(listing_, &follow::Listing::appended, this, &OverviewStrip::onAppended);
    // The lines read otherwise now: the rules' lines are searched again.
    connect(listing_, &follow::Listing::goneLinesChanged, this, [this] {
        if (!job_.isRunning())
            startFull();
    });
    connect(view_, &LogView::shownTextChanged, this, &OverviewStrip::startFull);
    // A paint of the list follows any change of its rows (a filter found more, or switched).
    connect(view_, &LogView::painted, this, [this] {
        if (basis() != binned_)
            scheduleRefresh();
    });
    if (find_)
        connect(find_, &tools::LogFind::matchesChanged, this, &OverviewStrip::scheduleRefresh);
    if (filter_) {
        connect(filter_, &tools::LogFilter::showChanged, this, &OverviewStrip::scheduleRefresh);
        connect(filter_, &tools::LogFilter::contextChanged, this, &OverviewStrip::scheduleRefresh);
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

// Rule lines -------------------------------------------------------------------------------

void OverviewStrip::startFull()
{
    job_.cancel();
    tailTimer_.stop();
    tailDue_ = false;
    sets_.assign(rules_.size(), {});
    scheduleRefresh();
    const lines::FileLines& lines = listing_->lines();
    stretch_ = lines::ListedStretch::of(lines);
    tailOffset_ = stretch_.first;
    tailLine_ = 0;
    if (!anyRule_ || lines.lineCount() == 0 || stretch_.path.empty())
        return; // the first listing starts the search
    startJob(lines.snapshot(), {stretch_.first, 0, stretch_.end});
}

void OverviewStrip::startTail()
{
    // The open last line is searched again, grown.
    for (search::LineSet& set : sets_)
        set.eraseFrom(tailLine_);
    stretch_.end = listing_->lines().end();
    startJob(listing_->lines().snapshot(tailLine_), {tailOffset_, tailLine_, stretch_.end});
}

void OverviewStrip::startJob(lines::ListSnapshot snapshot, search::SearchRange range)
{
    std::vector<search::Pattern> patterns;
    for (const Rule& rule : rules_)
        patterns.push_back(rule.colour.isValid() ? rule.pattern : search::Pattern{});
    const terminal::Escapes escapes = view_->escapes();
    job_.start([patterns = std::move(patterns), snapshot = std::move(snapshot), range, escapes](
                   const std::atomic<bool>& cancel, const std::function<void(RuleLines&&)>& report) {
        return scanRules(patterns, snapshot, range, escapes, cancel, report);
    });
}

void OverviewStrip::onFound(RuleLines&& found)
{
    search::LineSet& set = sets_.at(static_cast<std::size_t>(found.rule));
    for (std::int64_t line : found.lines)
        if (set.empty() || line > set.back())
            set.append(line);
    scheduleRefresh();
}

void OverviewStrip::onFinished(const RuleScanOutcome& outcome)
{
    const bool due = tailDue_;
    tailDue_ = false;
    if (!outcome.complete)
        return; // the file changed under the search: its relisting searches again
    tailOffset_ = outcome.tailOffset;
    tailLine_ = outcome.tailLine;
    if (due && listing_->lines().end() > stretch_.end)
        startTail();
}

void OverviewStrip::onCleared()
{
    job_.cancel();
    tailTimer_.stop();
    tailDue_ = false;
    sets_.assign(rules_.size(), {});
    stretch_ = {};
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
    if (job_.isRunning())
        tailDue_ = true;
    else
        tailTimer_.start();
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
    for (std::size_t i = 0; i < rules_.size() && i < sets_.size(); ++i) {
        if (!rules_[i].colour.isValid() || sets_[i].empty())
            continue;
        // Rules in order: where several have lines, the first one's colour shows.
        markBins(map, shown, nextIn(sets_[i]), [this, i](int p) {
            std::int16_t& bin = ruleBins_[static_cast<std::size_t>(p)];
            if (bin < 0)
                bin = static_cast<std::int16_t>(i);
        });
    }
    if (find_ && find_->matchCount() > 0) {
        const tools::LogFind* find = find_;
        markBins(map, shown, [find](std::int64_t line) { return find->nextMatchLine(line); },
                 [this](int p) { findBins_[static_cast<std::size_t>(p)] = true; });
    }
    update();
}

QString OverviewStrip::describe(int bin) const
{
    const BinMap map = binMap();
    if (map.empty() || bin < 0 || bin >= map.pixels())
        return {};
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
    for (std::size_t i = 0; i < rules_.size() && i < sets_.size(); ++i) {
        if (!rules_[i].colour.isValid() || sets_[i].empty())
            continue;
        const std::int64_t n = countMarked(shown, nextIn(sets_[i]), first, end, kCountLimit);
        if (n > 0)
            parts << QStringLiteral("<span style=\"color:%1\">&#9632;</span> %2")
                         .arg(rules_[i].colour.name(),
                              (n == 1 ? tr("1 line: %1").arg(rules_[i].pattern.text)
                                      : tr("%1 lines: %2").arg(counted(n), rules_[i].pattern.text))
                                  .toHtmlEscaped());
    }
    return QStringLiteral("<qt>") + parts.join(QStringLiteral("<br>")) + QStringLiteral("</qt>");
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
    if (event->button() == Qt::LeftButton)
        goTo(event->position().toPoint().y());
}

void OverviewStrip::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        goTo(event->position().toPoint().y());
}

bool OverviewStrip::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString text = describe(help->pos().y() - binArea().top());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

} // namespace overview
