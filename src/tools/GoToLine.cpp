/*
 * Takes the user to a line by its number in the file. The action opens a modal dialog, whose
 * accept reads the number and hands it to goToFileLine; that either selects the line or reports
 * that the list does not hold it, and the dialog then stays open with a note. While the listing is
 * still being indexed, accept only notes the wish and is run again by indexingFinished.
 */
#include "GoToLine.h"

#include "follow/Listing.h"
#include "textlist/LogView.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QLocale>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tools {

using textlist::LogView;
using textlist::TextPoint;

bool goToFileLine(LogView* view, std::int64_t number)
{
    // An empty list is ruled out first, as it has no first or last line to ask the number of.
    const std::int64_t count = view->lineCount();
    if (count == 0 || number < view->fileLineNumber(0) || number > view->fileLineNumber(count - 1))
        return false;
    const std::int64_t line = number - view->fileLineNumber(0);
    view->revealRange({line, 0}, {line, TextPoint::kLineEnd});
    return true;
}

GoToLineDialog::GoToLineDialog(LogView* view, follow::Listing* listing)
    : QDialog(view->window()), view_(view), listing_(listing)
{
    setWindowTitle(tr("Go to line"));
    auto* layout = new QVBoxLayout(this);
    const std::int64_t count = view->lineCount();
    const QLocale locale;
    auto* prompt = new QLabel(listing_->isIndexing() ? tr("Line number (the lines are still being counted):")
                              : count == 0       ? tr("The list is empty.")
                                         : tr("Line number (%1 to %2):")
                                               .arg(locale.toString(view->fileLineNumber(0)),
                                                    locale.toString(view->fileLineNumber(count - 1))),
                              this);
    layout->addWidget(prompt);
    field_ = new QLineEdit(this);
    // Any number of 18 digits fits in 64 bits, so in accept the conversion fails only for an empty
    // field.
    field_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,18}")), field_));
    layout->addWidget(field_);
    note_ = new QLabel(this);
    note_->setStyleSheet(QStringLiteral("color: #c00000"));
    note_->hide();
    layout->addWidget(note_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &GoToLineDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &GoToLineDialog::reject);
    layout->addWidget(buttons);
    // The selected line's number is offered.
    if (count > 0 && !view->selection().isEmpty() && listing_->lineNumbersKnown())
        field_->setText(QString::number(view->fileLineNumber(std::min(view->selection().begin().line, count - 1))));
    // Selected, so that typing replaces the offered number.
    field_->selectAll();
}

void GoToLineDialog::accept()
{
    bool ok = false;
    const std::int64_t number = field_->text().toLongLong(&ok);
    if (ok && listing_->isIndexing()) {
        // Known only when the index has counted the lines: the dialog waits for it.
        note_->setText(tr("Waiting for the line count: goes to line %1 when the log is indexed.")
                           .arg(QLocale().toString(number)));
        note_->show();
        // The number the note promises must not change while the dialog waits.
        field_->setEnabled(false);
        // OK can be pressed again during the wait; a second connection would run accept twice when
        // the index is complete.
        if (!waiting_) {
            waiting_ = true;
            connect(listing_, &follow::Listing::indexingFinished, this, [this] {
                field_->setEnabled(true);
                accept();
            });
        }
        return;
    }
    // Past this point a failure keeps the dialog open: the note tells why, and the field is ready
    // for another number.
    const std::int64_t count = view_->lineCount();
    if (ok && goToFileLine(view_, number)) {
        QDialog::accept();
        return;
    }
    const QLocale locale;
    if (count == 0)
        note_->setText(tr("The list holds no lines."));
    else if (!ok)
        note_->setText(tr("Type a line number."));
    else
        note_->setText(tr("There is no line %1 in the list: it holds lines %2 to %3.")
                           .arg(locale.toString(number), locale.toString(view_->fileLineNumber(0)),
                                locale.toString(view_->fileLineNumber(count - 1))));
    note_->show();
    field_->selectAll();
    field_->setFocus();
}

QAction* addGoToLineAction(QMenu* edit, std::function<LogView*()> currentView, std::function<follow::Listing*()> listing)
{
    edit->addSeparator();
    QAction* action = edit->addAction(LogView::tr("Go to line…"), edit, [currentView, listing] {
        // The dialog runs its own event loop, in which the view may be deleted; the guarded
        // pointer is then null and the focus is left alone.
        QPointer<LogView> view = currentView();
        GoToLineDialog dialog(view, listing());
        if (dialog.exec() == QDialog::Accepted && view)
            view->setFocus();
    });
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    // Works wherever the focus is within the window, not just in the menu.
    action->setShortcutContext(Qt::WindowShortcut);
    return action;
}

} // namespace tools
