/*
 * Asks for a file to open, through the set answer or else a Qt dialog that is made at the first
 * need and reused. Either way a choice ends up as bytes in fileName_, and a cancel leaves that
 * field alone.
 */
#include "OpenDialog.h"

#include <QFile>
#include <QFileDialog>

namespace desktop {

namespace {
OpenDialog::Answer& answer()
{
    static OpenDialog::Answer a;
    return a;
}
} // namespace

OpenDialog::OpenDialog(QWidget* parent) : parent_(parent) {}

OpenDialog::~OpenDialog() = default;

void OpenDialog::setAnswer(Answer a)
{
    answer() = std::move(a);
}

bool OpenDialog::execute()
{
    if (answer()) {
        const std::optional<QString> chosen = answer()();
        if (chosen)
            fileName_ = QFile::encodeName(*chosen).toStdString();
        return chosen.has_value();
    }
    if (!dialog_) {
        // Qt deletes the dialog along with parent_, so the destructor has nothing to do for it.
        dialog_ = new QFileDialog(parent_);
        dialog_->setFileMode(QFileDialog::ExistingFile);
        dialog_->setAcceptMode(QFileDialog::AcceptOpen);
        // Shown as "*.*", matching every file: names without a dot (syslog) included.
        dialog_->setNameFilter("*.* (*)");
        dialog_->setOption(QFileDialog::HideNameFilterDetails);
        dialog_->setOption(QFileDialog::DontUseNativeDialog);
    }
    if (!directory_.isEmpty())
        dialog_->setDirectory(directory_);
    // The selection is tested too, since first() below must not be called on an empty list.
    if (dialog_->exec() != QDialog::Accepted || dialog_->selectedFiles().isEmpty())
        return false;
    fileName_ = QFile::encodeName(dialog_->selectedFiles().first()).toStdString();
    return true;
}

} // namespace desktop
