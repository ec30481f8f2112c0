/*
 * Swaps the application's palette and checks what a real window's list makes of it: first the
 * colours in the list's own palette, then the pixels it paints. Expected colours come from
 * darkPalette() or from the palette saved in light_ before the first test. The palette belongs to
 * the whole application, so cleanup() puts light_ back after each test and each data row;
 * otherwise a dark row would leak into the next. Contrast is measured on a rendered image, so a
 * poor colour shows up whichever part of the painting chose it.
 */
#include "WindowFixture.h"
#include "desktop/Contrast.h"
#include "tools/FindBar.h"
#include "tools/LogFind.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QStyle>
#include <QtTest>
#include <map>

// The list on a dark desktop: its colours follow the desktop's palette, also when that changes
// while the program runs, and every text on it reads.
class TestDarkDesktop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { light_ = QApplication::palette(); }
    void cleanup() { QApplication::setPalette(light_); }
    void listTakesTheDesktopsColours_data();
    void listTakesTheDesktopsColours();
    void everyTextReadsOnADarkList();

private:
    QPalette light_;
};

namespace {

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(0x19, 0x19, 0x19));
    p.setColor(QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::ToolTipBase, Qt::white);
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
    p.setColor(QPalette::HighlightedText, Qt::black);
    return p;
}

// Within a stretch of a painted row: its commonest colour is what the text is drawn on, and
// the pixel that stands out most from it is the text's colour where a stroke covers a pixel.
double textContrastIn(const QImage& image, QRect stretch)
{
    std::map<QRgb, int> counts;
    for (int y = stretch.top(); y <= stretch.bottom(); ++y)
        for (int x = stretch.left(); x <= stretch.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb back = 0;
    int most = 0;
    // The map is ordered by colour value and the comparison is strict, so on a tie the lowest
    // value wins and the result does not vary between runs.
    for (const auto& [rgb, n] : counts)
        if (n > most) {
            most = n;
            back = rgb;
        }
    // A colour against itself has the ratio 1, so this is the least that can be returned, also for
    // a stretch without pixels.
    double best = 1;
    for (const auto& [rgb, n] : counts)
        best = std::max(best, desktop::contrastRatio(QColor(rgb), QColor(back)));
    return best;
}

} // namespace

void TestDarkDesktop::listTakesTheDesktopsColours_data()
{
    QTest::addColumn<bool>("darkAtStart");
    QTest::addColumn<bool>("darkAtEnd");
    QTest::newRow("dark from the start") << true << true;
    QTest::newRow("turns dark while running") << false << true;
    QTest::newRow("turns light again") << true << false;
}

void TestDarkDesktop::listTakesTheDesktopsColours()
{
    QFETCH(bool, darkAtStart);
    QFETCH(bool, darkAtEnd);
    if (darkAtStart)
        QApplication::setPalette(darkPalette());
    WindowFixture f;
    f.showWithLog("p.log", "one\n");
    // The window is already up here, so this switch tests the change at run time; when both flags
    // agree, nothing changes after the start.
    if (darkAtEnd != darkAtStart)
        QApplication::setPalette(darkAtEnd ? darkPalette() : light_);
    const textlist::LogView* list = f.window->MFileList;
    const QPalette desktop = darkAtEnd ? darkPalette() : light_;
    // The list's background follows the desktop's Button colour, not its Base: 0x353535 against
    // 0x191919 in the dark palette, so a mix-up of the two fails here.
    QTRY_COMPARE(list->palette().color(QPalette::Base), desktop.color(QPalette::Button));
    // On the light desktop the text is expected to be plain black, whatever the palette's own Text
    // is.
    QCOMPARE(list->palette().color(QPalette::Text), darkAtEnd ? desktop.color(QPalette::Text) : QColor(Qt::black));
}

void TestDarkDesktop::everyTextReadsOnADarkList()
{
    QApplication::setPalette(darkPalette());
    WindowFixture f;
    const QStringList lines{"plain HILL", "ERROR HILL", "WARNING HILL", "DEBUG HILL"};
    f.showWithLog("d.log", lines.join('\n').toStdString() + "\n");
    TFmSkarvel& w = *f.window;
    w.activateWindow();
    w.Find1->setDebounce(0);
    w.Find1->open();
    w.Find1->bar()->field()->setText("HILL");
    QTRY_VERIFY(w.Find1->current().has_value());
    w.Find1->findNext(); // the second match current, the first an ordinary one
    QTRY_COMPARE(w.Find1->current()->line, 1);
    QWidget* port = w.MFileList->viewport();
    QImage image(port->size(), QImage::Format_RGB32);
    port->render(&image);
    const QFontMetrics metrics(w.MFileList->font());
    const int h = w.MFileList->rowHeight();
    for (int row = 0; row < lines.size(); ++row) {
        const QString before = lines[row].left(lines[row].indexOf("HILL"));
        const int matchAt = 2 + metrics.horizontalAdvance(before);
        // The two stretches keep clear of their common border: this one ends at matchAt - 4 and
        // the next begins at matchAt + 1, so neither counts the other's background.
        const QRect text(3, row * h + 1, matchAt - 6, h - 2);
        const QRect match(matchAt + 1, row * h + 1, metrics.horizontalAdvance("HILL") - 2, h - 2);
        QVERIFY2(textContrastIn(image, text) >= desktop::kReadableContrast, qPrintable(lines[row]));
        QVERIFY2(textContrastIn(image, match) >= desktop::kReadableContrast, qPrintable(lines[row] + " match"));
    }
}

QTEST_MAIN(TestDarkDesktop)
#include "tst_darkdesktop.moc"
