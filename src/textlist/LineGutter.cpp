#include "LineGutter.h"

#include "LogView.h"
#include "desktop/Contrast.h"
#include "follow/Listing.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace textlist {

namespace {

constexpr int kPadding = 4;

QColor gutterBack(const QPalette& palette)
{
    return palette.color(QPalette::Base).darker(108);
}

} // namespace

LineGutter::LineGutter(LogView* view, follow::Listing* listing) : QWidget(view), view_(view), listing_(listing)
{
    hide();
    view->installEventFilter(this);
    // Each paint of the list names the lines it drew: the gutter numbers the same ones.
    connect(view, &LogView::painted, this, [this](std::int64_t first, std::int64_t last) {
        if (!shown_)
            return;
        const bool moved = view_->wrapsLines() && view_->paintedTops() != tops_;
        if (first != firstRow_ || last != lastRow_ || moved) {
            firstRow_ = first;
            lastRow_ = last;
            tops_ = view_->wrapsLines() ? view_->paintedTops() : std::vector<LineTop>{};
            update();
        }
        fit();
    });
    connect(listing, &follow::Listing::cleared, this, [this] {
        if (shown_)
            fit();
    });
}

void LineGutter::setShown(bool shown)
{
    shown_ = shown;
    setVisible(shown);
    if (shown) {
        fit();
    } else {
        view_->setLeftMargin(0);
    }
    view_->viewport()->update();
}

int LineGutter::neededWidth() const
{
    const std::int64_t last = view_->largestLineNumber();
    const int digits = std::max<int>(3, static_cast<int>(QString::number(last).size()));
    return QFontMetrics(view_->font()).horizontalAdvance(QString(digits, QLatin1Char('9'))) + 2 * kPadding;
}

// Keeps the gutter as wide as its widest number needs, beside the viewport.
void LineGutter::fit()
{
    const QRect port = view_->viewport()->geometry();
    const int width = neededWidth();
    if (width != port.x() - view_->frameWidth()) {
        view_->setLeftMargin(width);
        return; // the margin moves the viewport, and the next paint places the gutter
    }
    const QRect place(view_->frameWidth(), port.y(), width, port.height());
    if (geometry() != place)
        setGeometry(place);
}

bool LineGutter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_ && shown_ && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        fit();
    return QWidget::eventFilter(watched, event);
}

void LineGutter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette palette = view_->palette();
    painter.fillRect(rect(), gutterBack(palette));
    painter.setFont(view_->font());
    const QColor text = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    const QColor halfway((text.red() + base.red()) / 2, (text.green() + base.green()) / 2, (text.blue() + base.blue()) / 2);
    painter.setPen(desktop::readableOn(halfway, gutterBack(palette)));
    const QFontMetrics metrics(view_->font());
    const int height = view_->rowHeight();
    const std::int64_t top = view_->topRow();
    const std::int64_t count = view_->rowCount();
    const QPen numbers = painter.pen();
    QPen rule(numbers.color(), 1, Qt::DashLine);
    rule.setCosmetic(true);
    const auto number = [&](std::int64_t row, int y) {
        const QRect box(0, y, width() - kPadding, height);
        if (listing_->lineNumbersKnown()) // a part of a log still being indexed: not yet counted
            painter.drawText(box, Qt::AlignRight | Qt::AlignTop, QString::number(view_->fileLineNumber(view_->lineAtRow(row))));
        if (view_->gapBeforeRow(row)) { // the list's rule between groups goes on here
            painter.setPen(rule);
            painter.drawLine(QPointF(0, y + 0.5), QPointF(width(), y + 0.5));
            painter.setPen(numbers);
        }
    };
    if (view_->wrapsLines()) { // a number on each line's first row, where the list put it
        for (const LineTop& t : view_->paintedTops())
            if (t.row < count)
                number(t.row, t.y);
        return;
    }
    for (int row = 0; row * height < this->height() && top + row < count; ++row)
        number(top + row, row * height);
}

} // namespace textlist
