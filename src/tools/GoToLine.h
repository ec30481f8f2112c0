#pragma once
#include <functional>
#include <QDialog>
#include <cstdint>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;

namespace follow {
class Listing;
}
namespace textlist {
class LogView;
}

namespace tools {

// Edit > Go to line…: asks for a line number of the file and shows that line, selected. A
// number the list does not hold is refused in the dialog, which says which numbers it holds.
// While the list is being indexed the count is not known: the dialog says it waits for it, and
// goes to the line when the index is complete.
class GoToLineDialog : public QDialog {
    Q_OBJECT
public:
    // listing: what the view shows (its tab's), which outlives the dialog.
    GoToLineDialog(textlist::LogView* view, follow::Listing* listing);
    QLineEdit* field() const { return field_; }
    QLabel* note() const { return note_; }
    void accept() override;

private:
    textlist::LogView* view_;
    follow::Listing* listing_; // what the view shows
    bool waiting_ = false;
    QLineEdit* field_;
    QLabel* note_;
};

// Selects and shows the line with that number in the file (or, when it is not shown, the shown
// line nearest to it); false when the list holds no such number.
bool goToFileLine(textlist::LogView* view, std::int64_t number);

// Adds "Go to line…" (Ctrl+G) to the Edit menu; it opens the dialog for the list view() gives
// when it is chosen, and the listing listing() gives, over that list's window.
QAction* addGoToLineAction(QMenu* edit, std::function<textlist::LogView*()> view, std::function<follow::Listing*()> listing);

} // namespace tools
