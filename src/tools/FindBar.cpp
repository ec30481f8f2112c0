#include "FindBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace tools {

namespace {

QToolButton* makeButton(QWidget* parent, Qt::ArrowType arrow, const QString& tip)
{
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

FindBar::FindBar(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(tr("Find"));
    field_->setClearButtonEnabled(true);
    field_->installEventFilter(this);
    matchCase_ = new QCheckBox(tr("Match case"), this);
    regex_ = new QCheckBox(tr("Regular expression"), this);
    previous_ = makeButton(this, Qt::UpArrow, tr("Previous match (Shift+F3)"));
    next_ = makeButton(this, Qt::DownArrow, tr("Next match (F3)"));
    status_ = new QLabel(this);
    status_->setMinimumWidth(110);
    status_->setTextFormat(Qt::PlainText);
    close_ = new QToolButton(this);
    close_->setText(QStringLiteral("\u2715"));
    close_->setToolTip(tr("Close (Esc)"));
    close_->setAutoRaise(true);
    close_->setFocusPolicy(Qt::TabFocus);

    show_ = new QComboBox(this);
    show_->addItems({tr("All lines"), tr("Only matching"), tr("All but matching")});
    show_->setToolTip(tr("Which lines the list shows"));
    show_->setFocusPolicy(Qt::TabFocus);
    filterNote_ = new QLabel(this);
    filterNote_->setTextFormat(Qt::PlainText);
    filterNote_->hide();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 2, 3, 2);
    row->setSpacing(4);
    row->addWidget(field_, 1);
    row->addWidget(matchCase_);
    row->addWidget(regex_);
    row->addWidget(previous_);
    row->addWidget(next_);
    row->addWidget(show_);
    row->addWidget(filterNote_);
    row->addWidget(status_, 1);
    row->addWidget(close_);

    connect(previous_, &QToolButton::clicked, this, &FindBar::previousRequested);
    connect(next_, &QToolButton::clicked, this, &FindBar::nextRequested);
    connect(close_, &QToolButton::clicked, this, &FindBar::closeRequested);
}

void FindBar::setStatus(const QString& text, bool warning)
{
    warning_ = warning;
    status_->setText(text);
    status_->setToolTip(text);
    QPalette p = palette();
    if (warning)
        p.setColor(QPalette::WindowText, QColor(0xC0, 0x10, 0x10));
    status_->setPalette(p);
}

QString FindBar::status() const
{
    return status_->text();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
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
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::keyPressEvent(QKeyEvent* event)
{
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

QString FindBar::filterNote() const
{
    return filterNote_->text();
}

} // namespace tools
