/*
 * Works out a list's colours in two stages. First, the window's button colour becomes the base
 * under the text, and an event filter on the widget writes that base and text colour into its
 * palette again after each palette change. Then ListInks::of reads a palette into the inks for
 * painting, and lineBack fits a rule's background to the base held there. Inks are plain copies,
 * so they must be taken anew once the palette has changed.
 */
#include "ListPalette.h"

#include "desktop/Contrast.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <algorithm>

using desktop::isLight;
using desktop::readableOn;

namespace textlist {

namespace {

QColor halfway(const QColor& a, const QColor& b)
{
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

// Sets the list's palette from its parent's whenever either changes; its own setting of the
// palette, which also arrives as a change, is let pass.
class ButtonFaceKeeper : public QObject {
public:
    explicit ButtonFaceKeeper(QWidget* list) : QObject(list), list_(list)
    {
        list->installEventFilter(this);
        // The filter only hears later changes, so the first palette is set here.
        apply();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == list_ && !applying_ &&
            (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange))
            apply();
        return QObject::eventFilter(watched, event);
    }

private:
    void apply()
    {
        const QPalette window = list_->parentWidget() ? list_->parentWidget()->palette() : QApplication::palette(list_);
        const QPalette wanted = buttonFacePalette(window);
        // Starting from the list's own palette leaves its roles other than Base and Text as they
        // are.
        QPalette own = list_->palette();
        // Equal colours alone may just be inherited, so Base must also be set on the list itself
        // before the work is skipped.
        if (own.color(QPalette::Base) == wanted.color(QPalette::Base) &&
            own.color(QPalette::Text) == wanted.color(QPalette::Text) && own.isBrushSet(QPalette::Active, QPalette::Base))
            return;
        own.setColor(QPalette::Base, wanted.color(QPalette::Base));
        own.setColor(QPalette::Text, wanted.color(QPalette::Text));
        // setPalette delivers its change event before it returns, so the flag need only span this
        // call; without it eventFilter would enter apply again.
        applying_ = true;
        list_->setPalette(own);
        applying_ = false;
    }

    QPointer<QWidget> list_;
    bool applying_ = false;
};

} // namespace

QPalette buttonFacePalette(const QPalette& window)
{
    QPalette list = window;
    const QColor face = window.color(QPalette::Button);
    list.setColor(QPalette::Base, face);
    list.setColor(QPalette::Text, isLight(face) ? QColor(Qt::black) : readableOn(window.color(QPalette::Text), face));
    return list;
}

void keepOnButtonFace(QWidget* list)
{
    // The list is the keeper's parent and deletes it, so no pointer is held here.
    new ButtonFaceKeeper(list);
}

ListInks ListInks::of(const QPalette& list)
{
    ListInks inks;
    inks.base = list.color(QPalette::Base);
    inks.text = readableOn(list.color(QPalette::Text), inks.base);
    // Halfway can be too faint: black on white gives grey 127, about 4.0:1, hence the second
    // readableOn.
    inks.dimmed = readableOn(halfway(inks.text, inks.base), inks.base);
    inks.selectedBack = list.color(QPalette::Highlight);
    inks.selectedText = list.color(QPalette::HighlightedText);
    // Find marks stay bright on a dark list too, where they stand out the more; the text on
    // them is made to read by the painter.
    inks.matchBack = QColor(0xFF, 0xE4, 0x5C);
    inks.currentMatchBack = QColor(0xFF, 0x96, 0x32);
    inks.noticeBack = list.color(QPalette::ToolTipBase);
    inks.noticeText = readableOn(list.color(QPalette::ToolTipText), inks.noticeBack);
    return inks;
}

QColor ListInks::lineBack(const QColor& rule) const
{
    if (!rule.isValid() || isLight(base) || !isLight(rule))
        return rule;
    const QColor hsl = rule.toHsl();
    const float hue = std::max(0.0f, hsl.hslHueF()); // a grey has none
    // Hue and saturation stay while lightness flips: #FFFFCC, at lightness 0.9, goes to 0.1, about
    // #333300.
    return QColor::fromHslF(hue, hsl.hslSaturationF(), 1.0f - hsl.lightnessF()).toRgb();
}

} // namespace textlist
