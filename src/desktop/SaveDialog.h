#pragma once
#include <QString>
#include <functional>
#include <optional>
#include <string>

class QFileDialog;
class QWidget;

namespace desktop {

// The file-save dialog, one object for the whole run: it asks before replacing a file that
// exists, opens where the last save went, and proposes a name. The choice is the path's bytes,
// so a name need not be UTF-8.
class SaveDialog {
public:
    SaveDialog(QWidget* parent, QString caption);
    ~SaveDialog();

    // Shows the dialog modally, starting with name in directory (the last folder saved to, if
    // any, else the one given); returns the chosen path, none when cancelled.
    std::optional<std::string> execute(const QString& directory, const QString& name);
    QString lastDirectory() const { return lastDirectory_; }

    // Tests answer every save dialog through this, given the folder and name it would open
    // with: a path chooses it, nullopt cancels.
    using Answer = std::function<std::optional<QString>(const QString& directory, const QString& name)>;
    static void setAnswer(Answer answer);

private:
    QWidget* parent_;
    QString caption_;
    QFileDialog* dialog_ = nullptr;
    QString lastDirectory_;
};

} // namespace desktop
