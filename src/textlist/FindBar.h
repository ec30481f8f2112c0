#pragma once
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace textlist {

// The bar along the bottom of the list for finding text: the field, the Match case and
// Regular expression toggles, previous / next, a status text and a close button. It only
// shows and tells; LogFind does the finding. Enter asks for the next match, Shift+Enter for the
// previous one, Esc closes the bar.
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

    // The status text; a warning (an invalid expression) is shown in a warning colour.
    void setStatus(const QString& text, bool warning = false);
    QString status() const;
    bool statusIsWarning() const { return warning_; }

signals:
    void nextRequested();
    void previousRequested();
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* field_;
    QCheckBox* matchCase_;
    QCheckBox* regex_;
    QToolButton* previous_;
    QToolButton* next_;
    QLabel* status_;
    QToolButton* close_;
    bool warning_ = false;
};

} // namespace textlist
