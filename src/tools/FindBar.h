#pragma once
#include "search/Pattern.h"

#include <QWidget>
#include <functional>
#include <vector>

class QAction;
class QCheckBox;
class QHBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QMenu;
class QToolButton;

namespace tools {

class StatusLabel;

// The bar along the bottom of the list for finding text: the field, previous / next, a status
// text and a close button, and the Match case and Regular expression toggles, the Show choice
// and the filter's note, which take a second row when one is too narrow for them. It only shows and tells; LogFind
// does the finding. Enter asks for the next match, Shift+Enter for the
// previous one, Esc closes the bar. The field's drop-down (Alt+Down) lists the earlier
// patterns; Up and Down in the field step through them, and Down past the newest gives back
// what was typed.
class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    QCheckBox* matchCase() const { return matchCase_; }
    QCheckBox* regex() const { return regex_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* nextButton() const { return next_; }
    QToolButton* closeButton() const { return close_; }
    // Show: all lines, only matching lines, all but matching lines (in that order), and what
    // the filter has to say (its progress, or why it shows all lines).
    QComboBox* showChoice() const { return show_; }
    // How many lines around each match only matching lines shows (0 to 9), beside Show.
    QSpinBox* contextChoice() const { return context_; }
    void setFilterNote(const QString& text);
    QString filterNote() const;
    // The time range the filter narrows the list to, as an entry beside Show that a click
    // removes ("Time: from – to ✕"); empty: none.
    void setTimeEntry(const QString& text);
    QToolButton* timeEntry() const { return timeEntry_; }

    // The status text; a warning (an invalid expression) is shown in a warning colour.
    void setStatus(const QString& text, bool warning = false);
    QString status() const;
    bool statusIsWarning() const { return warning_; }
    StatusLabel* statusLabel() const { return status_; }
    StatusLabel* filterNoteLabel() const { return filterNote_; }
    bool isOneRow() const;

    // Where the earlier patterns come from, most recent first, asked when they are wanted.
    void setHistory(std::function<std::vector<search::Pattern>()> history) { history_ = std::move(history); }
    // The field and the options show an earlier pattern that Up / Down stepped to.
    bool stepsHistory() const { return historyIndex_ >= 0; }
    void leaveHistory() { historyIndex_ = -1; }
    QMenu* historyMenu() const { return historyMenu_; }
    void showHistoryMenu();

signals:
    void nextRequested();
    void previousRequested();
    void closeRequested();
    // The options moved to or from a row of their own: the bar asks for another height.
    void rowsChanged();
    // An earlier pattern was chosen in the drop-down; the field and the options show it.
    void historyChosen();
    // The time entry was clicked away.
    void timeEntryRemoved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Keeps the field wide enough for a pattern of some words, whatever else the bar shows.
    void fitField();
    void placeOptions(bool oneRow);
    void inkStatus();
    void showPattern(const search::Pattern& pattern);
    void stepHistory(bool older);
    // The width at which everything fits in one row.
    int oneRowWidth() const;

    QLineEdit* field_;
    QCheckBox* matchCase_;
    QCheckBox* regex_;
    QToolButton* previous_;
    QToolButton* next_;
    StatusLabel* status_;
    QToolButton* close_;
    QComboBox* show_;
    QSpinBox* context_;
    QToolButton* timeEntry_;
    StatusLabel* filterNote_;
    QHBoxLayout* findRow_;
    QHBoxLayout* optionRow_;
    bool warning_ = false;

    std::function<std::vector<search::Pattern>()> history_;
    QMenu* historyMenu_;
    QAction* dropDown_ = nullptr;
    // Stepping: the entries as they were at the first step, and what the field held then.
    std::vector<search::Pattern> stepped_;
    search::Pattern typed_;
    int historyIndex_ = -1;
};

} // namespace tools
