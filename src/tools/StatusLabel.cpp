/*
 * Draws one line of text that gives up digits before words when room is short. countsOf finds the
 * numbers, shortenOne lowers how many characters of one of them are kept, and compose rebuilds the
 * text from the original and those counts. fitted repeats the last two until the width is met,
 * while shortest shortens to the end for the minimum width. Nothing fitted is stored: painting
 * works it out again from text_, the font and the present width.
 */
#include "StatusLabel.h"

#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <vector>

namespace tools {

namespace {

// The counts of a text: runs of digits, with the group separators inside them.
struct Count {
    qsizetype start;
    qsizetype length;
    qsizetype kept; // characters shown, around one ellipsis in the middle
};

std::vector<Count> countsOf(const QString& text)
{
    // A match ends in a digit, so the full stop after "9,731." stays with the words.
    static const QRegularExpression number(QStringLiteral("\\d(?:[\\d,.]*\\d)?"));
    std::vector<Count> counts;
    for (auto it = number.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        counts.push_back({m.capturedStart(), m.capturedLength(), m.capturedLength()});
    }
    return counts;
}

QString compose(const QString& text, const std::vector<Count>& counts)
{
    QString out;
    qsizetype at = 0;
    for (const Count& c : counts) {
        out += text.mid(at, c.start - at);
        const QString whole = text.mid(c.start, c.length);
        if (c.kept >= c.length) {
            out += whole;
        } else {
            // The odd character goes to the front: 1,204 with kept 3 has head 2 and shows as 1,…4.
            const qsizetype head = (c.kept + 1) / 2;
            out += whole.left(head) + QChar(0x2026) + whole.right(c.kept - head);
        }
        at = c.start + c.length;
    }
    return out + text.mid(at);
}

// Shortens the longest count by one character; false when none can go shorter.
bool shortenOne(std::vector<Count>& counts)
{
    Count* longest = nullptr;
    // Among equals the first is taken, so two counts of five characters go 5,5 then 3,5, 3,3, 2,3
    // and 2,2.
    for (Count& c : counts)
        if (c.kept > 2 && (!longest || c.kept > longest->kept))
            longest = &c;
    if (!longest)
        return false;
    // The first step takes two: one character makes no room for the ellipsis.
    longest->kept = longest->kept == longest->length ? longest->kept - 2 : longest->kept - 1;
    // A count of three characters would drop to 1 here; held at 2 it keeps its first and last
    // digit.
    longest->kept = std::max<qsizetype>(2, longest->kept);
    return true;
}

} // namespace

StatusLabel::StatusLabel(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void StatusLabel::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    setToolTip(text);
    // The size hints depend on the text, so the layout must ask for them again.
    updateGeometry();
    update();
}

QString StatusLabel::fitted(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    std::vector<Count> counts = countsOf(text);
    // Each round composes from text, not from shown, because the counts hold positions in the
    // whole text.
    QString shown = text;
    while (metrics.horizontalAdvance(shown) > width && shortenOne(counts))
        shown = compose(text, counts);
    // Measured again: the cut measures a little differently and would cut what fits.
    return metrics.horizontalAdvance(shown) <= width ? shown : metrics.elidedText(shown, Qt::ElideRight, width);
}

QString StatusLabel::shortest(const QString& text)
{
    std::vector<Count> counts = countsOf(text);
    while (shortenOne(counts)) {
    }
    return compose(text, counts);
}

QString StatusLabel::shownText() const
{
    return fitted(text_, fontMetrics(), contentsRect().width());
}

QSize StatusLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(text_) + m.left() + m.right(),
            fontMetrics().height() + m.top() + m.bottom()};
}

QSize StatusLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(shortest(text_)) + m.left() + m.right(),
            fontMetrics().height() + m.top() + m.bottom()};
}

void StatusLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(),
                          shownText(), foregroundRole());
}

} // namespace tools
