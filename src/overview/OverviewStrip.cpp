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

} // namespace

OverviewStrip::OverviewStrip(LogView* view, follow::Listing* listing, tools::LogFind* find, tools::LogFilter* filter)
    : QWidget(view), view_(view), listing_(listing), find_(find), filter_(filter), lineJob_(this), indexedJob_(this), rowJob_(this),
      lookJob_(this)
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
    indexedTimer_.setInterval(kIndexedPollMs);
    connect(&indexedTimer_, &QTimer::timeout, this, &OverviewStrip::pollAlongIndex);
    lineJob_.onFinished = [this](const RuleCount& count) { onCounted(count); };
    indexedJob_.onFinished = [this](const RuleCount& count) { onCountedAlongIndex(count); };
    rowJob_.onFinished = [this](const RuleCount& count) { onRowsCounted(count); };
    lookJob_.onFinished = [this](const Look& found) { onLooked(found); };

    connect(listing_, &follow::Listing::cleared, this, &OverviewStrip::onCleared);
    connect(listing_, &follow::Listing::appended, this, &OverviewStrip::onAppended);
    connect(listing_, &follow::Listing::indexingStarted, this, &OverviewStrip::startAlongIndex);
    connect(listing_, &follow::Listing::indexingFinished, this, [this] {
        if (!takingOver_)
            resetAlongIndex(); // the index did not become the list
    });
    // The lines read otherwise now: the rules' lines are counted again.
    connect(listing_, &follow::Listing::goneLinesChanged, this, [this] {
        if (!lineJob_.isRunning())
            restart();
    });
    connect(view_, &LogView::shownTextChanged, this, &OverviewStrip::restart);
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
    restart();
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
