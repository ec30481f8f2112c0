#include "FitText.h"

#include <QFontMetricsF>
#include <QHash>
#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace desktop {

namespace {

constexpr int kNarrowest = 70; // percent of the normal width
constexpr int kStretchStep = 5;
constexpr int kSmallestPixels = 7;

// The text that takes the most width in font.
QString widestIn(const QFont& font, const QStringList& texts)
{
    const QFontMetricsF metrics(font);
    QString widest;
    qreal most = -1;
    for (const QString& text : texts) {
        const qreal width = metrics.horizontalAdvance(text);
        if (width > most) {
            most = width;
            widest = text;
        }
    }
    return widest;
}

} // namespace

QFont fitTextToRoom(QWidget* control, const QStringList& texts, int room)
{
    const QFont base = control->font();
    // Measuring thousands of texts in several fonts takes tens of milliseconds: each window of
    // the run would do the same.
    static QHash<QString, QFont> fitted;
    const QString key =
        QString("%1|%2|%3|%4").arg(control->metaObject()->className(), base.key()).arg(room).arg(qHash(texts));
    if (const auto known = fitted.constFind(key); known != fitted.constEnd()) {
        control->setFont(*known);
        return *known;
    }
    const QVariant shown = control->property("text");
    const int largest = base.pixelSize() > 0 ? base.pixelSize() : 0; // 0: keep the size as it is
    const int smallest = largest > 0 ? std::min(largest, kSmallestPixels) : 0;
    QFont chosen = base;
    bool fits = false;
    for (int size = largest; size >= smallest && !fits; --size) {
        for (int stretch = 100; stretch >= kNarrowest && !fits; stretch -= kStretchStep) {
            QFont font = base;
            if (size > 0)
                font.setPixelSize(size);
            font.setStretch(stretch);
            // The control measures its text with its own margins and style.
            control->setFont(font);
            control->setProperty("text", widestIn(font, texts));
            fits = control->sizeHint().width() <= room;
            chosen = font;
        }
    }
    control->setProperty("text", shown);
    control->setFont(chosen);
    fitted.insert(key, chosen);
    return chosen;
}

} // namespace desktop
