#include "WindowFixture.h"

#include <QPushButton>
#include <QTimer>
#include <limits>
#include <QtTest>

// A long listing runs on a worker while the window answers; what the user does meanwhile must
// leave the list and ReadPos as if it had been done before or after the listing.
class TestListing : public QObject {
    Q_OBJECT
private slots:
    void windowAnswersAndShowsProgressWhileListing();
    void clearDuringListingActsAfterIt();
    void openDuringListingTakesOver();
    void closeDuringListingEndsIt();
    void updateTickWaitsForTheListing();
};

namespace {

// 40 blocks of the listing's block size, so that events run many times while it is listed.
std::string bigLog(const TestFolder& folder, const std::string& name)
{
    std::string line(99, 'x');
    line += '\n';
    std::string bytes;
    bytes.reserve(40u << 20);
    while (bytes.size() < (40u << 20))
        bytes += line;
    return folder.write(name, bytes);
}

// Opens the big log, listed front to back on the worker (as a big append is) and held there
// once some of it is taken in; then `during` runs once, and the listing is let go on to its end.
void openDuring(WindowFixture& f, const std::string& log, std::function<void(TFmSkarvel&)> during)
{
    TFmSkarvel& w = f.show();
    w.currentLog().listing.setProgressAfter(0);
    w.currentLog().listing.setIndexingThreshold(std::numeric_limits<std::int64_t>::max());
    ListingGate gate;
    f.dialogAnswer = QString::fromStdString(log);
    w.Open1Click();
    QVERIFY(w.currentLog().listing.isListing());
    QTRY_VERIFY(w.MFileList->lineCount() > 0);
    during(w);
    gate.open();
    QTRY_VERIFY(!f.window->currentLog().listing.isListing());
}

} // namespace

void TestListing::windowAnswersAndShowsProgressWhileListing()
{
    WindowFixture f;
    const std::string log = bigLog(f.folder, "big.log");
    std::int64_t linesMeanwhile = -1;
    openDuring(f, log, [&](TFmSkarvel& w) {
        w.BtnStart->click(); // Watch answers while the file is being listed
        linesMeanwhile = w.MFileList->lineCount();
        QVERIFY(w.currentLog().listing.showsProgress());
        QImage image(w.MFileList->viewport()->size(), QImage::Format_RGB32);
        w.MFileList->viewport()->render(&image);
    });
    TFmSkarvel& w = *f.window;
    QCOMPARE(w.BtnStart->text(), QString("Stop"));
    QVERIFY(linesMeanwhile > 0 && linesMeanwhile < w.MFileList->lineCount());
    QVERIFY(!w.currentLog().listing.showsProgress());
    QCOMPARE(w.MFileList->lineCount(), (40 << 20) / 100 + ((40 << 20) % 100 ? 1 : 0));
    QCOMPARE(w.currentLog().listed.ReadPos, static_cast<std::int64_t>(TestFolder::read(log).size()));
}

void TestListing::clearDuringListingActsAfterIt()
{
    WindowFixture f;
    const std::string log = bigLog(f.folder, "big.log");
    openDuring(f, log, [](TFmSkarvel& w) { w.BtnClear->click(); });
    TFmSkarvel& w = *f.window;
    QCOMPARE(w.MFileList->lineCount(), 0);
    const auto size = static_cast<std::int64_t>(TestFolder::read(log).size());
    QCOMPARE(w.currentLog().listed.ReadPos, size);
    f.folder.append("big.log", "after clear\n");
    w.PrintFileStrings(w.currentLog().TargetLog);
    QCOMPARE(f.lines(), QStringList({"after clear"}));
}

void TestListing::openDuringListingTakesOver()
{
    WindowFixture f;
    const std::string log = bigLog(f.folder, "big.log");
    const std::string small = f.folder.write("small.log", "small 1\nsmall 2\n");
    openDuring(f, log, [&](TFmSkarvel& w) {
        f.dialogAnswer = QString::fromStdString(small);
        w.Open1Click();
    });
    TFmSkarvel& w = *f.window;
    QCOMPARE(w.currentLog().TargetLog, small);
    QCOMPARE(f.lines(), QStringList({"small 1", "small 2"}));
    QCOMPARE(w.currentLog().listed.ReadPos, 16);
    QCOMPARE(w.windowTitle(), QString("Skarvel by ZUK - small.log : idle"));
}

void TestListing::closeDuringListingEndsIt()
{
    WindowFixture f;
    const std::string log = bigLog(f.folder, "big.log");
    openDuring(f, log, [](TFmSkarvel& w) { w.close(); });
    TFmSkarvel& w = *f.window;
    QVERIFY(!w.isVisible());
    QCOMPARE(w.currentLog().listed.ReadPos, 0); // the listing ended unfinished and moved nothing
}

void TestListing::updateTickWaitsForTheListing()
{
    WindowFixture f;
    const std::string log = bigLog(f.folder, "big.log");
    openDuring(f, log, [](TFmSkarvel& w) {
        w.currentLog().Status = follow::WatchStatus::Updating;
        w.SystemTimerTimer();
        QCOMPARE(follow::statusWord(w.currentLog().Status), QString("updating"));
    });
    TFmSkarvel& w = *f.window;
    w.SystemTimerTimer();
    QCOMPARE(follow::statusWord(w.currentLog().Status), QString("started"));
}

QTEST_MAIN(TestListing)
#include "tst_listing.moc"
