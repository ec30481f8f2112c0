/*
 * Asks where to save, through the set answer or else a Qt dialog made at the first need and
 * reused. Both start from the same folder and name and leave their result in chosen; the common
 * end remembers its folder and returns the path's bytes.
 */
#include "SaveDialog.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace desktop {

namespace {
SaveDialog::Answer& answer()
{
    static SaveDialog::Answer a;
    return a;
}
} // namespace

SaveDialog::SaveDialog(QWidget* parent, QString caption) : parent_(parent), caption_(std::move(caption)) {}

SaveDialog::~SaveDialog() = default;

void SaveDialog::setAnswer(Answer a)
{
    answer() = std::move(a);
}

std::optional<std::string> SaveDialog::execute(const QString& directory, const QString& name)
{
    // After a choice of /tmp/a.txt the next call starts in /tmp, whatever directory says.
    const QString folder = lastDirectory_.isEmpty() ? directory : lastDirectory_;
    std::optional<QString> chosen;
    if (answer()) {
        chosen = answer()(folder, name);
    } else {
        if (!dialog_) {
            dialog_ = new QFileDialog(parent_, caption_);
            dialog_->setAcceptMode(QFileDialog::AcceptSave);
            dialog_->setFileMode(QFileDialog::AnyFile);
            dialog_->setNameFilter("*.* (*)");
            dialog_->setOption(QFileDialog::HideNameFilterDetails);
            dialog_->setOption(QFileDialog::DontUseNativeDialog);
        }
        if (!folder.isEmpty())
            dialog_->setDirectory(folder);
        dialog_->selectFile(name);
        if (dialog_->exec() == QDialog::Accepted && !dialog_->selectedFiles().isEmpty())
            chosen = dialog_->selectedFiles().first();
    }
    // An empty name counts as a cancel, and the remembered folder stays as it was.
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    lastDirectory_ = QFileInfo(*chosen).absolutePath();
    return QFile::encodeName(*chosen).toStdString();
}

} // namespace desktop
