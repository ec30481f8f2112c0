#pragma once
#include <QWidget>

class QLabel;
class LinkLabel;

// The About window: the author's name and the two contact links. Lives for the whole run;
// closing it only hides it. Centred on the screen every time it is shown.
class TFmAbout : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 384;
    static constexpr int kClientHeight = 172;

    explicit TFmAbout(QWidget* parent = nullptr);

    void FormShow();
    void Label5Click();
    void Label6Click();

    QLabel* Label3;
    QLabel* Label2;
    LinkLabel* Label5;
    LinkLabel* Label6;
    QLabel* Label7;

protected:
    void showEvent(QShowEvent* event) override;
    // Escape closes the window, as it does a dialog.
    void keyPressEvent(QKeyEvent* event) override;
};
