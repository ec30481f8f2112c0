#pragma once
#include <QString>
#include <functional>
#include <optional>
#include <string>

class QFileDialog;
class QWidget;

namespace desktop {

// The file-open dialog, one object for the whole run. It remembers the last file chosen: after
// a cancelled dialog fileName() still gives that earlier choice (empty if there was none). The
// choice is kept as the path's bytes, so one put back by setFileName need not be UTF-8.
// Its one filter is shown as "*.*" and matches every file, names without a dot included.
class OpenDialog {
public:
    explicit OpenDialog(QWidget* parent);
    ~OpenDialog();

    // Shows the dialog modally; returns whether a file was chosen.
    bool execute();
    std::string fileName() const { return fileName_; }
    // Puts back an earlier choice, for a choice the program refused, or makes one opened
    // otherwise (a drop, the command line) the dialog's.
    void setFileName(const std::string& path) { fileName_ = path; }
    // The folder the dialog shows when it opens next (empty: where it was last).
    void setDirectory(const QString& folder) { directory_ = folder; }
    QString directory() const { return directory_; }

    // Tests answer the dialog through this: a name chooses it, nullopt cancels.
    using Answer = std::function<std::optional<QString>()>;
    static void setAnswer(Answer answer);

private:
    QWidget* parent_;
    QFileDialog* dialog_ = nullptr;
    std::string fileName_;
    QString directory_;
};

} // namespace desktop
