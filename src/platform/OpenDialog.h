#pragma once
#include <QString>
#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

namespace platform {

// The file-open dialog, one object for the whole run. It remembers the last file chosen: after
// a cancelled dialog fileName() still gives that earlier choice (empty if there was none).
// Its one filter is shown as "*.*" and matches every file, names without a dot included.
class OpenDialog {
public:
    explicit OpenDialog(QWidget* parent);
    ~OpenDialog();

    // Shows the dialog modally; returns whether a file was chosen.
    bool execute();
    QString fileName() const { return fileName_; }
    // Puts back an earlier choice, for a choice the program refused.
    void setFileName(const QString& name) { fileName_ = name; }
    // The folder the dialog shows when it opens next (empty: where it was last).
    void setDirectory(const QString& folder) { directory_ = folder; }
    QString directory() const { return directory_; }

    // Tests answer the dialog through this: a name chooses it, nullopt cancels.
    using Answer = std::function<std::optional<QString>()>;
    static void setAnswer(Answer answer);

private:
    QWidget* parent_;
    QFileDialog* dialog_ = nullptr;
    QString fileName_;
    QString directory_;
};

} // namespace platform
