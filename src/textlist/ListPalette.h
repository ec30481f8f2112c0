#pragma once
#include <QColor>
#include <QPalette>

class QWidget;

namespace textlist {

// The list drawn on the window's button colour: black text wherever that colour is light,
// and on a dark one the palette's own text colour (made to read on it).
QPalette buttonFacePalette(const QPalette& window);
// Gives list that palette from its parent's, and again whenever the window's or the
// application's palette changes (a desktop turning dark while the program runs).
void keepOnButtonFace(QWidget* list);

// The colours the list paints with, chosen for its palette: each text colour reads (4.5:1)
// on what it is drawn on, in a light palette and in a dark one; only the selection keeps the
// desktop's own colours, as every other view on the desktop shows it.
struct ListInks {
    QColor base;
    QColor text;
    QColor dimmed; // lines whose bytes are gone, and the cut mark
    QColor selectedBack;
    QColor selectedText;
    QColor matchBack;
    QColor currentMatchBack;
    QColor noticeBack;
    QColor noticeText;

    static ListInks of(const QPalette& list);
    // A highlight rule's background as drawn on this list: itself on a light list; on a dark
    // one a light colour takes the opposite lightness, so that the line is tinted, not lit up.
    QColor lineBack(const QColor& rule) const;
};

} // namespace textlist
