/*
 * Shows and edits the highlight rules in two modal dialogs: one lists the rules in match order,
 * the other edits a single rule. The list dialog works on its own copy of the rules; adding and
 * editing go through editWithEditor, which gives a rule or none, and none leaves the copy as it
 * was. Row i of the list is always rules_[i], because a change to the rules is followed by
 * refresh, which rebuilds the rows and picks the current one. The buttons then act on that current
 * row.
 */
#include "HighlightsDialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace highlight {

namespace {

// Holds the function that stands in for the rule editor; while it is empty, the real editor opens.
// Being a function-local static, it is made on first use and shared by all dialogs.
HighlightsDialog::EditRule& editRuleSeam()
{
    static HighlightsDialog::EditRule edit;
    return edit;
}

// None means the edit was cancelled, and the callers then change nothing.
std::optional<HighlightRule> editWithEditor(QWidget* parent, const HighlightRule& rule)
{
    if (editRuleSeam())
        return editRuleSeam()(parent, rule);
    RuleEditor editor(rule, parent);
    if (editor.exec() != QDialog::Accepted)
        return std::nullopt;
    return editor.rule();
}

// The text of a colour button: "#ffc000" for a valid colour, the words for the list's own
// otherwise.
QString colourCaption(const QColor& colour)
{
    return colour.isValid() ? colour.name() : RuleEditor::tr("as the list");
}

} // namespace

// Fills the widgets from the rule and keeps its colours in fore_ and back_, since the buttons only
// display them.
RuleEditor::RuleEditor(const HighlightRule& rule, QWidget* parent)
    : QDialog(parent), fore_(rule.foreground), back_(rule.background)
{
    setWindowTitle(tr("Highlight rule"));
    auto* form = new QFormLayout(this);
    pattern_ = new QLineEdit(rule.pattern.text, this);
    form->addRow(tr("Pattern:"), pattern_);
    matchCase_ = new QCheckBox(tr("Match case"), this);
    matchCase_->setChecked(rule.pattern.matchCase);
    regex_ = new QCheckBox(tr("Regular expression"), this);
    regex_->setChecked(rule.pattern.regex);
    form->addRow(QString(), matchCase_);
    form->addRow(QString(), regex_);
    // colour and button refer to members, so the click handlers may keep a reference to the colour
    // after this lambda returns. The button must be created before the handler is connected, as
    // the handler copies the pointer.
    const auto colourRow = [&](const QString& label, QColor& colour, QPushButton*& button) {
        auto* row = new QHBoxLayout;
        button = new QPushButton(this);
        auto* none = new QPushButton(tr("As the list"), this);
        row->addWidget(button);
        row->addWidget(none);
        form->addRow(label, row);
        connect(button, &QPushButton::clicked, this, [this, &colour, button] { pickColour(colour, button); });
        connect(none, &QPushButton::clicked, this, [this, &colour] {
            // An invalid colour is what stands for the list's own.
            colour = QColor();
            showColours();
        });
    };
    colourRow(tr("Text:"), fore_, foreButton_);
    colourRow(tr("Background:"), back_, backButton_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &RuleEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RuleEditor::reject);
    form->addRow(buttons);
    // The colour buttons were made without text; this gives them their first captions.
    showColours();
}

// Reads the widgets as they stand now, so accept can test a pattern before the dialog closes.
HighlightRule RuleEditor::rule() const
{
    return {{pattern_->text(), matchCase_->isChecked(), regex_->isChecked()}, fore_, back_};
}

void RuleEditor::accept()
{
    // Building a Matcher tests the pattern just as it would be used. On an empty or invalid one
    // the method returns without calling QDialog::accept, so the dialog stays open with the
    // pattern in red and the reason in its tooltip.
    const search::Matcher matcher(rule().pattern);
    if (matcher.isEmpty() || !matcher.error().isEmpty()) {
        pattern_->setToolTip(matcher.isEmpty() ? tr("Type a pattern.") : matcher.error());
        pattern_->setStyleSheet(QStringLiteral("color: #c00000"));
        return;
    }
    QDialog::accept();
}

// The picker starts from the present colour, or white when there is none, and takes the button's
// caption as its title.
void RuleEditor::pickColour(QColor& colour, QPushButton* button)
{
    const QColor chosen = QColorDialog::getColor(colour.isValid() ? colour : Qt::white, this, button->text());
    // getColor gives an invalid colour when it is cancelled; storing that would wipe the colour
    // chosen before.
    if (chosen.isValid())
        colour = chosen;
    showColours();
}

void RuleEditor::showColours()
{
    for (auto [button, colour] : {std::pair{foreButton_, fore_}, std::pair{backButton_, back_}}) {
        button->setText(colourCaption(colour));
        // The empty style sheet takes away an earlier background once the colour is reset.
        button->setStyleSheet(colour.isValid() ? QStringLiteral("background: %1").arg(colour.name()) : QString());
    }
}

// Applies to every dialog in the process until set again; an empty function brings the real editor
// back.
void HighlightsDialog::setEditRule(EditRule edit)
{
    editRuleSeam() = std::move(edit);
}

HighlightsDialog::HighlightsDialog(std::vector<HighlightRule> rules, QWidget* parent)
    : QDialog(parent), rules_(std::move(rules))
{
    setWindowTitle(tr("Highlights"));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(tr("The first rule that matches a line colours it:"), this));
    list_ = new QListWidget(this);
    left->addWidget(list_);
    layout->addLayout(left);
    auto* side = new QVBoxLayout;
    // Makes one side button; the slots take no argument, so Qt drops the checked flag that clicked
    // carries.
    const auto button = [&](const QString& text, auto slot) {
        auto* b = new QPushButton(text, this);
        connect(b, &QPushButton::clicked, this, slot);
        side->addWidget(b);
        return b;
    };
    button(tr("Add…"), [this] { addRule(); });
    button(tr("Edit…"), [this] { editRule(); });
    button(tr("Remove"), [this] { removeRule(); });
    button(tr("Move up"), [this] { moveRule(-1); });
    button(tr("Move down"), [this] { moveRule(1); });
    button(tr("Defaults"), [this] { restoreDefaults(); });
    side->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &HighlightsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &HighlightsDialog::reject);
    side->addWidget(buttons);
    layout->addLayout(side);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { editRule(); });
    // Row -1 means no current row, the only choice for an empty list.
    refresh(rules_.empty() ? -1 : 0);
}

// Shows each rule as its pattern in its own colours.
void HighlightsDialog::refresh(int current)
{
    // Rebuilds all rows rather than patching them, which keeps row numbers and rule indexes equal.
    list_->clear();
    for (const HighlightRule& rule : rules_) {
        QString text = rule.pattern.text;
        if (rule.pattern.regex)
            text += tr("   (regular expression)");
        if (rule.pattern.matchCase)
            text += tr("   (match case)");
        auto* item = new QListWidgetItem(text, list_);
        if (rule.foreground.isValid())
            item->setForeground(rule.foreground);
        if (rule.background.isValid())
            item->setBackground(rule.background);
    }
    list_->setCurrentRow(current);
}

void HighlightsDialog::addRule()
{
    // A new rule starts with a pale blue background, so it shows even if only a pattern is typed.
    HighlightRule blank;
    blank.background = QColor(0xC0, 0xE0, 0xFF);
    if (const std::optional<HighlightRule> rule = editWithEditor(this, blank)) {
        // Inserts below the current row, or at the end when there is none: with three rules,
        // current row 0 gives 1 and no current row gives 3.
        const int at = list_->currentRow() < 0 ? static_cast<int>(rules_.size()) : list_->currentRow() + 1;
        rules_.insert(rules_.begin() + at, *rule);
        refresh(at);
    }
}

void HighlightsDialog::editRule()
{
    const int at = list_->currentRow();
    if (at < 0)
        return;
    if (const std::optional<HighlightRule> rule = editWithEditor(this, rules_[static_cast<std::size_t>(at)])) {
        rules_[static_cast<std::size_t>(at)] = *rule;
        refresh(at);
    }
}

void HighlightsDialog::removeRule()
{
    const int at = list_->currentRow();
    if (at < 0)
        return;
    rules_.erase(rules_.begin() + at);
    // Keeps the selection at the same place, or on the new last row: removing row 2 of three gives
    // min(2, 1) = 1, and removing the only rule gives -1, no row.
    refresh(std::min(at, static_cast<int>(rules_.size()) - 1));
}

void HighlightsDialog::moveRule(int by)
{
    const int at = list_->currentRow();
    const int to = at + by;
    // at needs its own test: with no current row, moving down gives to = 0, which would pass the
    // range check.
    if (at < 0 || to < 0 || to >= static_cast<int>(rules_.size()))
        return;
    std::swap(rules_[static_cast<std::size_t>(at)], rules_[static_cast<std::size_t>(to)]);
    // The selection follows the moved rule, so repeated clicks carry it further.
    refresh(to);
}

// Replaces the whole list in this dialog's copy; the caller's rules are untouched.
void HighlightsDialog::restoreDefaults()
{
    rules_ = defaultHighlightRules();
    refresh(0);
}

} // namespace highlight
