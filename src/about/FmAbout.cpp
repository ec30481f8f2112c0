/*
 * Builds a fixed-size window of labels and opens its two links through the desktop. A link's
 * clicked signal runs its handler inside desktop::guarded; the handler opens an address taken from
 * the label's own text, then recolours that label. Each show event ends in FormShow, which places
 * the window.
 */
#include "FmAbout.h"

#include "LinkLabel.h"
#include "desktop/Centre.h"
#include "desktop/ErrorGuard.h"
#include "desktop/ShellOpen.h"

#include <QColor>
#include <QKeyEvent>
#include <QLabel>

namespace {

// Marks a link as used; the colour stays, as no method sets it back.
void turnMaroon(QLabel* label)
{
    // palette() gives a copy to edit, so the label changes only at setPalette.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(128, 0, 0));
    label->setPalette(p);
}

} // namespace

TFmAbout::TFmAbout(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(QString::fromUtf8("Авторы"));
    setFixedSize(kClientWidth, kClientHeight);
    QFont windowFont("MS Sans Serif");
    // Pixels, not points, so the text keeps in step with the pixel geometry below at any font DPI.
    windowFont.setPixelSize(11);
    setFont(windowFont);

    Label3 = new QLabel("ZUK", this);
    QFont big("Arial");
    big.setPixelSize(32);
    big.setBold(true);
    Label3->setFont(big);
    Label3->setGeometry(160, 52, 63, 37);
    Label2 = new QLabel(QString::fromUtf8("Обратная связь:"), this);
    Label2->setGeometry(144, 106, 85, 13);
    Label5 = new LinkLabel(SKARVEL_ABOUT_EMAIL, this);
    Label5->setGeometry(144, 122, 124, 13);
    Label6 = new LinkLabel(SKARVEL_ABOUT_WEB, this);
    Label6->setGeometry(144, 138, 66, 13);
    Label7 = new QLabel(SKARVEL_ABOUT_CONTACT, this);
    Label7->setGeometry(144, 154, 60, 13);
    // The texts are configurable: labels grow to show them whole.
    for (QLabel* l : {Label3, Label2, static_cast<QLabel*>(Label5), static_cast<QLabel*>(Label6), Label7})
        l->adjustSize();

    connect(Label5, &LinkLabel::clicked, this, [this] { desktop::guarded(this, [this] { Label5Click(); }); });
    connect(Label6, &LinkLabel::clicked, this, [this] { desktop::guarded(this, [this] { Label6Click(); }); });
}

void TFmAbout::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TFmAbout::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cancel))
        close();
    else
        QWidget::keyPressEvent(event);
}

void TFmAbout::FormShow()
{
    desktop::centreOnScreen(this);
}

void TFmAbout::Label5Click()
{
    // The label holds the bare address; the scheme and subject are added only here.
    desktop::openLink("mailto:" + Label5->text() + "?subject=Skarvel");
    turnMaroon(Label5);
}

void TFmAbout::Label6Click()
{
    desktop::openLink(Label6->text());
    turnMaroon(Label6);
}
