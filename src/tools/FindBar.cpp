/*
 * Builds the row or rows of find controls and turns keys and clicks into signals; the searching
 * itself is left to whoever receives them. The constructor makes every widget once, and
 * resizeEvent then moves the options between the two layouts as the width crosses oneRowWidth.
 * Earlier patterns reach the field in two ways, stepHistory for Up and Down and showHistoryMenu
 * for the drop-down, and both fill the controls through showPattern. They share historyIndex_: -1
 * while nothing is being stepped through, else the place in the list taken at the first step.
 * Palette, font and style changes redo what was computed from them.
 */
#include "FindBar.h"

#include "StatusLabel.h"
#include "desktop/Contrast.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QResizeEvent>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace tools {

namespace {

// The field keeps room for this many characters of a pattern, however long the status.
constexpr int kFieldCharacters = 20;

QToolButton* makeButton(QWidget* parent, Qt::ArrowType arrow, const QString& tip)
{
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    // Reached with Tab but not taken by a click, so that clicking through the matches leaves the
    // keyboard in the field.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// The style's down arrow, in the field's text colour, as a drop-down shows it.
QIcon dropDownIcon(const QWidget* field)
{
    const int size = field->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, field);
    const qreal ratio = field->devicePixelRatioF();
    // The pixmap is made in device pixels and told its ratio, so that painting goes on in logical
    // ones and stays sharp. With a size of 16 and a ratio of 2 it holds 32 x 32 pixels, and the
    // arrow is drawn in the 8 x 8 square that starts at (4, 4).
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QStyleOption option;
    option.initFrom(field);
    option.rect = QRect(0, 0, size, size).adjusted(size / 4, size / 4, -size / 4, -size / 4);
    option.palette.setColor(QPalette::ButtonText, field->palette().color(QPalette::Text));
    field->style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &painter, field);
    return QIcon(pixmap);
}

} // namespace

FindBar::FindBar(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(tr("Find"));
    field_->setClearButtonEnabled(true);
    // The bar sees the field's keys before the field does, which is how eventFilter can take
    // Enter, Esc and the arrows.
    field_->installEventFilter(this);
    // Typing leaves the pattern stepped to, and so does a click on an option.
    connect(field_, &QLineEdit::textEdited, this, [this] { historyIndex_ = -1; });
    historyMenu_ = new QMenu(this);
    dropDown_ = field_->addAction(dropDownIcon(field_), QLineEdit::TrailingPosition);
    dropDown_->setToolTip(tr("Earlier searches (Alt+Down)"));
    connect(dropDown_, &QAction::triggered, this, &FindBar::showHistoryMenu);
    matchCase_ = new QCheckBox(tr("Match case"), this);
    regex_ = new QCheckBox(tr("Regular expression"), this);
    // clicked, unlike toggled, is not emitted by setChecked, and textEdited not by setText:
    // showPattern can thus fill the controls during a step without ending the stepping.
    for (QCheckBox* option : {matchCase_, regex_})
        connect(option, &QCheckBox::clicked, this, [this] { historyIndex_ = -1; });
    previous_ = makeButton(this, Qt::UpArrow, tr("Previous match (Shift+F3)"));
    next_ = makeButton(this, Qt::DownArrow, tr("Next match (F3)"));
    status_ = new StatusLabel(this);
    close_ = new QToolButton(this);
    close_->setText(QStringLiteral("\u2715"));
    close_->setToolTip(tr("Close (Esc)"));
    close_->setAutoRaise(true);
    close_->setFocusPolicy(Qt::TabFocus);

    show_ = new QComboBox(this);
    show_->addItems({tr("All lines"), tr("Only matching"), tr("All but matching")});
    show_->setToolTip(tr("Which lines the list shows"));
    show_->setFocusPolicy(Qt::TabFocus);
    show_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    context_ = new QSpinBox(this);
    context_->setRange(0, 9);
    // Kept narrow, so that the second row keeps room for the filter's longest note.
    context_->setPrefix(QStringLiteral("\u00B1"));
    context_->setToolTip(tr("Context: the lines shown before and after each match, with only matching lines"));
    context_->setAccessibleName(tr("Context lines"));
    context_->setFocusPolicy(Qt::TabFocus);
    timeEntry_ = new QToolButton(this);
    timeEntry_->setAutoRaise(true);
    timeEntry_->setToolTip(tr("Show the lines of every time again"));
    timeEntry_->setFocusPolicy(Qt::TabFocus);
    timeEntry_->hide();
    connect(timeEntry_, &QToolButton::clicked, this, &FindBar::timeEntryRemoved);
    filterNote_ = new StatusLabel(this);
    filterNote_->hide();

    // What is found, then how it is matched and what the list shows: in one row where the bar
    // has the room, else in two (in one row the default window would leave the field a few
    // characters and cut the texts).
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(3, 2, 3, 2);
    rows->setSpacing(2);
    findRow_ = new QHBoxLayout;
    findRow_->setSpacing(4);
    findRow_->addWidget(field_, 1);
    findRow_->addWidget(previous_);
    findRow_->addWidget(next_);
    findRow_->addWidget(status_);
    findRow_->addWidget(close_);
    optionRow_ = new QHBoxLayout;
    optionRow_->setSpacing(4);
    // The stretch stays last, as placeOptions inserts the options ahead of it; it keeps them
    // together at the left.
    optionRow_->addStretch(1);
    rows->addLayout(findRow_);
    rows->addLayout(optionRow_);
    // The bar starts with two rows; the first resizeEvent that finds enough width joins them. Both
    // layouts have to exist by now.
    placeOptions(false);
    fitField();

    connect(previous_, &QToolButton::clicked, this, &FindBar::previousRequested);
    connect(next_, &QToolButton::clicked, this, &FindBar::nextRequested);
    connect(close_, &QToolButton::clicked, this, &FindBar::closeRequested);
}

void FindBar::setStatus(const QString& text, bool warning)
{
    // Stored before inkStatus, which reads it, and kept so that a later palette change can work
    // out the red again.
    warning_ = warning;
    status_->setText(text);
    status_->setToolTip(text);
    inkStatus();
}

// A warning in red, made to read on the bar's colour (a dark desktop's too); else the bar's own.
void FindBar::inkStatus()
{
    // A palette with no role set lets the label inherit the bar's colours, so setting it also
    // takes an earlier warning's red away.
    QPalette p;
    if (warning_)
        p.setColor(QPalette::WindowText,
                   desktop::readableOn(QColor(0xC0, 0x10, 0x10), palette().color(QPalette::Window)));
    status_->setPalette(p);
}

QString FindBar::status() const
{
    return status_->text();
}

void FindBar::fitField()
{
    // The field's frame, margins and clear button, as its own size hint counts them for its 17
    // characters of 'x'.
    const QFontMetrics metrics(field_->font());
    const int around = field_->sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x'));
    // The clear button takes its room only while there is text.
    const auto* button = field_->findChild<QToolButton*>();
    const int clear = button && field_->text().isEmpty() ? button->sizeHint().width() + 2 : 0;
    // If an 'x' is 7 pixels wide and the hint is 150, around is 150 - 119 = 31; with an average
    // character of 8 pixels the field then gets at least 31 + 160 = 191, plus the clear button's
    // room.
    field_->setMinimumWidth(around + clear + kFieldCharacters * metrics.averageCharWidth());
}

bool FindBar::isOneRow() const
{
    // One option answers for all, since placeOptions moves them together; indexOf gives -1 for a
    // widget the row does not hold.
    return findRow_->indexOf(matchCase_) >= 0;
}

void FindBar::placeOptions(bool oneRow)
{
    const QList<QWidget*> options{matchCase_, regex_, show_, context_, timeEntry_, filterNote_};
    for (QWidget* option : options) {
        // Taken out of both rows without asking which one holds it: removing a widget from a
        // layout it is not in does nothing.
        findRow_->removeWidget(option);
        optionRow_->removeWidget(option);
    }
    // Both ways keep the order of the list. In one row each option goes right before the close
    // button, which moves on by one each time: with the button at 4, the first option lands at 4
    // and the second at 5. In two rows the index itself is the place.
    for (int i = 0; i < options.size(); ++i) {
        if (oneRow)
            findRow_->insertWidget(findRow_->indexOf(close_), options[i]);
        else
            optionRow_->insertWidget(i, options[i]);
    }
}

int FindBar::oneRowWidth() const
{
    // The status and the note are given room for common texts, so that the bar keeps its rows
    // while they change.
    const QFontMetrics metrics(font());
    const int status = metrics.horizontalAdvance(tr("Wrapped to the bottom · 99,999 of 99,999"));
    const int note = metrics.horizontalAdvance(tr("All lines shown: the expression is invalid"));
    // Ten widgets are counted, with nine gaps between them: the field, the two texts and the seven
    // of the loop below. The field counts with its minimum width, so fitField has a say in when
    // the rows join.
    int width = field_->minimumWidth() + status + note + 9 * findRow_->spacing();
    for (QWidget* w : QList<QWidget*>{previous_, next_, close_, matchCase_, regex_, show_, context_})
        width += w->sizeHint().width();
    const QMargins m = layout()->contentsMargins();
    return width + m.left() + m.right();
}

void FindBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The needed width does not depend on the present rows or on the texts shown, so the bar
    // cannot flip back and forth at one width.
    const bool oneRow = width() >= oneRowWidth();
    if (oneRow == isOneRow())
        return;
    placeOptions(oneRow);
    // Laid out at once, not at the next event, so that whoever answers rowsChanged by asking for
    // the bar's height gets that of the new rows.
    layout()->activate();
    emit rowsChanged();
}

void FindBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        // The red was fitted to the old background and the icon is a painted picture, so neither
        // follows a new palette by itself. A status without a warning inherits its colour and
        // needs nothing.
        if (warning_)
            inkStatus();
        if (dropDown_)
            dropDown_->setIcon(dropDownIcon(field_));
    }
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitField();
    QWidget::changeEvent(event);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Returning true here and below keeps the key from the field and from anything above it,
        // so one press has one effect.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                emit previousRequested();
            else
                emit nextRequested();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            emit closeRequested();
            return true;
        }
        // Tested before the plain arrows below, which would otherwise take Alt+Down as a step.
        if ((key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier)) || key->key() == Qt::Key_F4) {
            showHistoryMenu();
            return true;
        }
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            stepHistory(key->key() == Qt::Key_Up);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::keyPressEvent(QKeyEvent* event)
{
    // For Esc pressed in the other controls of the bar, which comes up here when they leave it
    // unhandled; the field's own is already taken in eventFilter.
    if (event->key() == Qt::Key_Escape) {
        emit closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tools

namespace tools {

void FindBar::setFilterNote(const QString& text)
{
    filterNote_->setText(text);
    filterNote_->setToolTip(text);
    filterNote_->setVisible(!text.isEmpty());
}

void FindBar::setTimeEntry(const QString& text)
{
    timeEntry_->setText(text.isEmpty() ? QString() : text + QStringLiteral("  \u2715"));
    timeEntry_->setVisible(!text.isEmpty());
}

QString FindBar::filterNote() const
{
    return filterNote_->text();
}

void FindBar::showPattern(const search::Pattern& pattern)
{
    // The options first: the search that the new text starts then uses them.
    matchCase_->setChecked(pattern.matchCase);
    regex_->setChecked(pattern.regex);
    field_->setText(pattern.text);
}

void FindBar::stepHistory(bool older)
{
    if (historyIndex_ < 0) {
        // Down has nothing newer to go to before any stepping has begun.
        if (!older || !history_)
            return;
        // A copy, so that searches added to the history while stepping do not shift what the index
        // points to.
        stepped_ = history_();
        typed_ = {field_->text(), matchCase_->isChecked(), regex_->isChecked()};
    }
    // With three entries Up goes 0, 1, 2 and then stays, as min(3, 2) is 2; Down from 0 gives -1,
    // which brings back what was typed. With no entries the limit is -1, the index does not change
    // and the field is left alone.
    const int next = std::min(historyIndex_ + (older ? 1 : -1), static_cast<int>(stepped_.size()) - 1);
    if (next == historyIndex_)
        return;
    // Set before the pattern is shown, so that code woken by the new text already gets the right
    // answer from stepsHistory.
    historyIndex_ = next;
    showPattern(next >= 0 ? stepped_[static_cast<std::size_t>(next)] : typed_);
    field_->selectAll();
}

void FindBar::showHistoryMenu()
{
    // Built anew at each opening, so that the menu shows the history as it is now.
    historyMenu_->clear();
    const std::vector<search::Pattern> entries = history_ ? history_() : std::vector<search::Pattern>{};
    if (entries.empty())
        historyMenu_->addAction(tr("No earlier searches"))->setEnabled(false);
    for (const search::Pattern& p : entries) {
        QStringList options;
        if (p.matchCase)
            options << tr("match case");
        if (p.regex)
            options << tr("regular expression");
        // The text after a tab shows in the menu's second column; '&' would mark a key.
        QString label = p.text;
        label.replace(QLatin1Char('&'), QLatin1String("&&")).replace(QLatin1Char('\t'), QLatin1Char(' '));
        QAction* entry = historyMenu_->addAction(label + QLatin1Char('\t') + options.join(QLatin1String(", ")));
        // The pattern is captured by value: popup returns at once, and entries is gone by the time
        // one is chosen.
        connect(entry, &QAction::triggered, this, [this, p] {
            historyIndex_ = -1;
            showPattern(p);
            field_->selectAll();
            emit historyChosen();
        });
    }
    historyMenu_->popup(field_->mapToGlobal(QPoint(0, field_->height())));
}

} // namespace tools
