#pragma once
#include "HighlightRules.h"

#include <QDialog>
#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace highlight {

// Edits one rule: its pattern with Match case and Regular expression, its text and
// background colours (each may be left as the list's own).
class RuleEditor : public QDialog {
    Q_OBJECT
public:
    RuleEditor(const HighlightRule& rule, QWidget* parent);
    HighlightRule rule() const;
    void accept() override; // refuses an empty or invalid pattern

private:
    void pickColour(QColor& colour, QPushButton* button);
    void showColours();

    QLineEdit* pattern_;
    QCheckBox* matchCase_;
    QCheckBox* regex_;
    QPushButton* foreButton_;
    QPushButton* backButton_;
    QColor fore_;
    QColor back_;
};

// View > Highlights…: the list of rules, first match first, with Add, Edit, Remove, Move up,
// Move down and Defaults. OK hands the edited list back; Cancel leaves the rules as they were.
class HighlightsDialog : public QDialog {
    Q_OBJECT
public:
    // How a rule is edited: the rule editor by default; tests answer in its place.
    using EditRule = std::function<std::optional<HighlightRule>(QWidget* parent, const HighlightRule& rule)>;
    static void setEditRule(EditRule edit);

    HighlightsDialog(std::vector<HighlightRule> rules, QWidget* parent);
    const std::vector<HighlightRule>& rules() const { return rules_; }
    QListWidget* list() const { return list_; }

    void addRule();
    void editRule();
    void removeRule();
    void moveRule(int by);
    void restoreDefaults();

private:
    void refresh(int current);

    std::vector<HighlightRule> rules_;
    QListWidget* list_;
};

} // namespace highlight
