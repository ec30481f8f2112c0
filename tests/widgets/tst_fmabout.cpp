/*
 * Checks the About window: its fixed layout, its centring, its links and its closing by Escape.
 * For the whole run the URL handlers for mailto, http and https point at one catcher object, so a
 * click on a link leaves a URL in a list instead of starting a mail program or browser. The tests
 * share that list, so a test that counts its entries empties it first. Each test builds its own
 * window, so no window state passes from one to the next.
 */
#include "about/FmAbout.h"
#include "about/LinkLabel.h"
#include "desktop/ShellOpen.h"

#include <QDesktopServices>
#include <QLabel>
#include <QScreen>
#include <QUrl>
#include <QtTest>

// Takes the links the About window hands to the desktop.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    // In order of opening, so a test can tell the first click from the second by index.
    QList<QUrl> opened;
public slots:
    // QDesktopServices finds this slot by the string "open", so renaming it or changing its single
    // QUrl parameter breaks the link at run time, not at compile time.
    void open(const QUrl& url) { opened << url; }
};

class TestFmAbout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void looksAsLaidOut();
    void centredAtEveryShow();
    void linksOpenAndTurnMaroon();
    void onlyMailAndWebLinksAreOpened();
    // Qt Test pairs this with escapeCloses by the _data suffix, and runs that test once for each
    // row.
    void escapeCloses_data();
    void escapeCloses();

private:
    // Registered by address, so it must live until cleanupTestCase has taken the handlers back.
    LinkCatcher catcher_;
};

void TestFmAbout::initTestCase()
{
    for (const char* scheme : {"mailto", "http", "https"})
        QDesktopServices::setUrlHandler(scheme, &catcher_, "open");
}

void TestFmAbout::cleanupTestCase()
{
    for (const char* scheme : {"mailto", "http", "https"})
        QDesktopServices::unsetUrlHandler(scheme);
}

void TestFmAbout::looksAsLaidOut()
{
    TFmAbout about;
    QCOMPARE(about.windowTitle(), QString::fromUtf8("Авторы"));
    QCOMPARE(about.size(), QSize(384, 172));
    QCOMPARE(about.minimumSize(), about.maximumSize()); // not resizable
    QVERIFY(about.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(about.Label3->text(), QString("ZUK"));
    QCOMPARE(about.Label3->pos(), QPoint(160, 52));
    QVERIFY(about.Label3->font().bold());
    QCOMPARE(about.Label3->font().pixelSize(), 32);
    QCOMPARE(about.Label2->text(), QString::fromUtf8("Обратная связь:"));
    QCOMPARE(about.Label5->pos(), QPoint(144, 122));
    QCOMPARE(about.Label6->pos(), QPoint(144, 138));
    QCOMPARE(about.Label7->pos(), QPoint(144, 154));
    QVERIFY(about.Label5->font().underline());
    QCOMPARE(about.Label5->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(about.Label5->text().contains('@'));
    QVERIFY(about.Label6->text().startsWith("http"));
    QVERIFY(!about.isVisible()); // made hidden; shown only from the menu
}

void TestFmAbout::centredAtEveryShow()
{
    TFmAbout about;
    about.show();
    const QSize screen = about.screen()->geometry().size();
    // Each half is rounded down by itself: a frame 385 wide on a screen 800 wide starts at 400 -
    // 192 = 208, where (800 - 385) / 2 would give 207.
    const QPoint centre(screen.width() / 2 - about.frameGeometry().width() / 2,
                        screen.height() / 2 - about.frameGeometry().height() / 2);
    QCOMPARE(about.frameGeometry().topLeft(), centre);
    // Moved away first, so the second show has to centre the window again and cannot pass by
    // keeping its old place.
    about.move(10, 10);
    about.close();
    QVERIFY(!about.isVisible());
    about.show();
    QCOMPARE(about.frameGeometry().topLeft(), centre);
}

void TestFmAbout::linksOpenAndTurnMaroon()
{
    TFmAbout about;
    about.show();
    catcher_.opened.clear();
    QTest::mouseClick(about.Label5, Qt::LeftButton);
    QCOMPARE(catcher_.opened.size(), 1);
    QCOMPARE(catcher_.opened[0].toString(), "mailto:" + about.Label5->text() + "?subject=Skarvel");
    QCOMPARE(about.Label5->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    QTest::mouseClick(about.Label6, Qt::LeftButton);
    QCOMPARE(catcher_.opened.size(), 2);
    QCOMPARE(catcher_.opened[1], QUrl(about.Label6->text()));
    QCOMPARE(about.Label6->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    // The maroon of a used link must outlast closing and showing the same window.
    about.close();
    about.show();
    QCOMPARE(about.Label5->palette().color(QPalette::WindowText), QColor(128, 0, 0));
}

void TestFmAbout::onlyMailAndWebLinksAreOpened()
{
    // The catcher takes file links too, so one let through by mistake would appear in the list.
    QDesktopServices::setUrlHandler("file", &catcher_, "open");
    catcher_.opened.clear();
    for (const char* link : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "smb://host/share"})
        QVERIFY2(!desktop::openLink(link), link);
    QVERIFY(catcher_.opened.isEmpty());
    QVERIFY(desktop::openLink("https://skarvel.example.org/a?b=c"));
    QCOMPARE(catcher_.opened.size(), 1);
    QDesktopServices::unsetUrlHandler("file");
}

void TestFmAbout::escapeCloses_data()
{
    QTest::addColumn<bool>("toALink"); // the key goes to a child first and is passed on to the window
    QTest::newRow("key to the window") << false;
    QTest::newRow("key to a link") << true;
}

void TestFmAbout::escapeCloses()
{
    QFETCH(bool, toALink);
    TFmAbout about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    // The cast gives both branches one pointer type.
    QTest::keyClick(toALink ? static_cast<QWidget*>(about.Label5) : &about, Qt::Key_Escape);
    QTRY_VERIFY(!about.isVisible());
}

// The .moc include is needed because the Q_OBJECT classes are declared in a .cpp file.
QTEST_MAIN(TestFmAbout)
#include "tst_fmabout.moc"
