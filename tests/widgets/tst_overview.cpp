// The overview strip beside the list's scroll bar: its marks for known rule lines and find
// matches, over all lines and over a filter's rows, as lines are appended; a click on it
// scrolls there; it shows only while something marks; a big log's rule lines are counted
// along its index, before the index is complete.
#include "WindowFixture.h"
#include "core/LogTabs.h"
#include "follow/Listing.h"
#include "lines/BackgroundIndex.h"
#include "overview/BinMap.h"
#include "overview/OverviewStrip.h"
#include "tools/FindBar.h"
#include "tools/LogFilter.h"
#include "tools/LogFind.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

using overview::OverviewStrip;

namespace {

// Two rules: ERR on red, then WARN on amber (a line with both is red, as the list shows it).
const char* const kRules = "highlight.count=2\nhighlight.1=-;-;#ff0000;ERR\nhighlight.2=-;-;#ffc000;WARN\n";

// n numbered lines, some of them with a word added, the last one left open when asked.
std::string numberedLog(int n, const std::map<int, std::string>& words, bool openEnd = false)
{
    std::string log;
    for (int i = 0; i < n; ++i) {
        log += "line " + std::to_string(i);
        if (auto it = words.find(i); it != words.end())
            log += " " + it->second;
        if (i + 1 < n || !openEnd)
            log += "\n";
    }
    return log;
}

struct OverviewFixture : WindowFixture {
    TFmSkarvel& showLog(const std::string& contents, const char* rules = kRules, int speed = 300)
    {
        folder.write("Skarvel.prefs", rules);
        settings::Settings s;
        s.TargetLog = folder.write("o.log", contents);
        s.CheckingSpeed = speed;
        s.UpdatingSpeed = speed;
        s.encoding = platform::Encoding::Utf8;
        writeSettings(s);
        show();
        window->Find1->setDebounce(10);
        window->Filter1->setDebounce(10);
        return *window;
    }
    OverviewStrip& strip() { return *window->MFileList->findChild<OverviewStrip*>(); }
    void find(const QString& pattern)
    {
        window->Find1->open();
        window->Find1->bar()->field()->setText(pattern);
    }

    // The bins each rule marks now, and those the find marks (as rule -1).
    std::map<int, int> marks()
    {
        std::map<int, int> out;
        for (int b = 0; b < strip().bins(); ++b) {
            if (strip().ruleAt(b) >= 0)
                out[b] = strip().ruleAt(b);
            if (strip().findAt(b))
                out[-1 - b] = -1;
        }
        return out;
    }
    // The bins lines of the list should mark, over the rows the list shows now.
    std::map<int, int> expected(const std::map<std::int64_t, int>& ruleLines, const std::vector<std::int64_t>& matches)
    {
        textlist::LogView& view = *window->MFileList;
        const overview::BinMap map(view.rowCount(), strip().bins());
        std::map<int, int> out;
        for (const auto& [line, rule] : ruleLines) {
            const std::int64_t row = view.rowMap() ? view.rowMap()->rowOf(line, view.lineCount()) : line;
            for (int b = row < 0 ? 0 : map.firstPixel(row); row >= 0 && b <= map.lastPixel(row); ++b)
                if (!out.count(b) || out[b] > rule)
                    out[b] = rule;
        }
        for (std::int64_t line : matches) {
            const std::int64_t row = view.rowMap() ? view.rowMap()->rowOf(line, view.lineCount()) : line;
            for (int b = row < 0 ? 0 : map.firstPixel(row); row >= 0 && b <= map.lastPixel(row); ++b)
                out[-1 - b] = -1;
        }
        return out;
    }
};

} // namespace

class TestOverview : public QObject {
    Q_OBJECT
private slots:
    void marksLieWhereTheRuleLinesAndMatchesAre();
    void appendedLinesAreMarkedAndTheOpenLineAgain();
    void aFilterMarksItsShownRowsOnly();
    void aFilterFollowedMarksItsRowsAsTheyCome();
    void clickingTheStripScrollsThere();
    void clickingABinShowsOneOfItsLines();
    void showsWhileSomethingMarksBesideTheScrollBar();
    void eachTabHasTheStripOfItsOwnLog();
    void aBigLogsRuleLinesAreCountedAlongItsIndex();
};

void TestOverview::marksLieWhereTheRuleLinesAndMatchesAre()
{
    OverviewFixture f;
    f.showLog(numberedLog(1000, {{100, "ERR"}, {250, "needle"}, {500, "WARN ERR"}, {750, "needle WARN"}, {900, "WARN"}}));
    QTRY_VERIFY(f.strip().isVisible());
    QTRY_VERIFY(!f.strip().isScanning());
    QVERIFY(f.strip().bins() > 100);
    QVERIFY(f.strip().bins() < 1000); // more lines than pixels
    QTRY_COMPARE(f.marks(), f.expected({{100, 0}, {500, 0}, {750, 1}, {900, 1}}, {}));

    f.find("needle");
    QTRY_COMPARE(f.window->Find1->matchCount(), 2u);
    QTRY_COMPARE(f.marks(), f.expected({{100, 0}, {500, 0}, {750, 1}, {900, 1}}, {250, 750}));
    // The hover names the lines of a bin and what marks them.
    const overview::BinMap map(1000, f.strip().bins());
    // The bin's lines are found again for it, on a worker: told once found.
    QTRY_VERIFY(!f.strip().describe(map.lastPixel(750)).isEmpty());
    const QString told = f.strip().describe(map.lastPixel(750));
    QVERIFY2(told.contains("1 match") && told.contains("1 line: WARN"), qPrintable(told));
    // A line two rules match is the first one's only.
    QTRY_VERIFY(!f.strip().describe(map.lastPixel(500)).isEmpty());
    const QString both = f.strip().describe(map.lastPixel(500));
    QVERIFY2(both.contains("1 line: ERR") && !both.contains("WARN"), qPrintable(both));

    // Another rule set: searched again.
    f.strip().setRules({{search::Pattern{"needle", false, false}, QColor(), QColor(0, 0, 255)}});
    QTRY_VERIFY(!f.strip().isScanning());
    QTRY_COMPARE(f.marks(), f.expected({{250, 0}, {750, 0}}, {250, 750}));
}

void TestOverview::appendedLinesAreMarkedAndTheOpenLineAgain()
{
    OverviewFixture f;
    TFmSkarvel& w = f.showLog(numberedLog(300, {{10, "ERR"}, {120, "WARN"}}, true), kRules, 10);
    w.BtnStartClick();
    QTRY_VERIFY(!f.strip().isScanning());
    QTRY_COMPARE(f.marks(), f.expected({{10, 0}, {120, 1}}, {}));

    // Fewer lines than pixels so far. The open last line is finished with ERR, and more lines
    // come than there are pixels.
    f.folder.append("o.log", " ERR\n" + numberedLog(1200, {{50, "WARN"}}).substr(0));
    QTRY_COMPARE(w.MFileList->lineCount(), 1500);
    QTRY_VERIFY(!f.strip().isScanning());
    QTRY_COMPARE(f.marks(), f.expected({{10, 0}, {120, 1}, {299, 0}, {350, 1}}, {}));

    w.BtnClearClick();
    QTRY_COMPARE(f.marks(), (std::map<int, int>{}));
    f.folder.append("o.log", "after clear\nERR again\n");
    QTRY_COMPARE(w.MFileList->lineCount(), 2);
    QTRY_COMPARE(f.marks(), f.expected({{1, 0}}, {}));
}

void TestOverview::aFilterMarksItsShownRowsOnly()
{
    // needle on line 200 (also ERR) and on the 200 lines from 300; ERR on 40, WARN on 600.
    std::map<int, std::string> words{{40, "ERR"}, {200, "needle ERR"}, {600, "WARN"}};
    for (int i = 300; i < 500; ++i)
        words[i] = "needle";
    OverviewFixture f;
    TFmSkarvel& w = f.showLog(numberedLog(800, words));
    f.find("needle");
    QTRY_COMPARE(w.Find1->matchCount(), 201u);
    w.Filter1->setShow(search::Show::NotMatching);
    QTRY_VERIFY(!w.Filter1->isComputing());
    QTRY_COMPARE(w.MFileList->rowCount(), 599);
    // The matches are hidden, and with them the ERR of line 200; line 600 is on row 399.
    QTRY_COMPARE(f.marks(), f.expected({{40, 0}, {600, 1}}, {}));
    const overview::BinMap rows(599, f.strip().bins());
    QCOMPARE(f.strip().ruleAt(rows.lastPixel(399)), 1);
    const overview::BinMap lines(800, f.strip().bins());
    QCOMPARE(f.strip().ruleAt(lines.lastPixel(600)), -1);
    // Hovering tells the shown lines only: the hidden ERR of line 200 is not told beside line 201.
    QTRY_VERIFY(!f.strip().describe(rows.lastPixel(40)).isEmpty());
    QVERIFY(f.strip().describe(rows.lastPixel(40)).contains("1 line: ERR"));
    QTRY_VERIFY(!f.strip().describe(rows.firstPixel(200)).isEmpty());
    const QString beside = f.strip().describe(rows.firstPixel(200));
    QVERIFY2(beside.contains("202") && !beside.contains("ERR"), qPrintable(beside));

    w.Filter1->setShow(search::Show::Matching);
    QTRY_VERIFY(!w.Filter1->isComputing());
    QTRY_COMPARE(w.MFileList->rowCount(), 201);
    // Fewer rows than pixels: every row is a match, the first one also ERR.
    std::vector<std::int64_t> matches{200};
    for (int i = 300; i < 500; ++i)
        matches.push_back(i);
    QTRY_COMPARE(f.marks(), f.expected({{200, 0}}, matches));
    QCOMPARE(f.strip().ruleAt(0), 0);
    QCOMPARE(f.strip().ruleAt(f.strip().bins() / 2), -1);
    for (int b = 0; b < f.strip().bins(); ++b)
        QVERIFY(f.strip().findAt(b));
}

void TestOverview::aFilterFollowedMarksItsRowsAsTheyCome()
{
    // Only the lines with "keep" are shown, with a line of context; more come while watching,
    // past the strip's first bins of counts (more rows than bins), the last one, a shown one,
    // left open and then finished with a rule's word.
    const auto log = [](int from, int to, bool openEnd) {
        std::string out;
        for (int i = from; i < to; ++i) {
            const bool words = i < 8900; // the last pixel rows stay unmarked
            out += "line " + std::to_string(i) + (i % 5 == 0 ? " keep" : "") + (words && i % 7 == 0 ? " ERR" : "") +
                   (words && i % 11 == 0 ? " WARN" : "");
            if (i + 1 < to || !openEnd)
                out += "\n";
        }
        return out;
    };
    OverviewFixture f;
    TFmSkarvel& w = f.showLog(log(0, 3000, true), kRules, 10);
    w.BtnStartClick();
    f.find("keep");
    w.Filter1->setContext(1);
    w.Filter1->setShow(search::Show::Matching);
    QTRY_VERIFY(!w.Filter1->isComputing());
    const auto ruleLines = [&w] {
        std::map<std::int64_t, int> out;
        for (std::int64_t line = 0; line < w.MFileList->lineCount(); ++line) {
            const QString text = w.MFileList->lineText(line);
            if (text.contains("ERR"))
                out[line] = 0;
            else if (text.contains("WARN"))
                out[line] = 1;
        }
        return out;
    };
    const auto matches = [&w] {
        std::vector<std::int64_t> out;
        for (std::int64_t line = 0; line < w.MFileList->lineCount(); ++line)
            if (w.MFileList->lineText(line).contains("keep"))
                out.push_back(line);
        return out;
    };
    QTRY_VERIFY(!f.strip().isScanning());
    QTRY_COMPARE(f.marks(), f.expected(ruleLines(), matches()));

    f.folder.append("o.log", " keep ERR\n" + log(3000, 9001, true));
    QTRY_COMPARE(w.MFileList->lineCount(), 9001);
    QTRY_VERIFY(!w.Filter1->isComputing());
    QTRY_VERIFY(!f.strip().isScanning());
    QTRY_COMPARE(f.marks(), f.expected(ruleLines(), matches()));
    f.folder.append("o.log", " WARN\n");
    QTRY_VERIFY(w.MFileList->lineText(9000).contains("WARN"));
    QTRY_VERIFY(!w.Filter1->isComputing());
    QTRY_VERIFY(!f.strip().isScanning());
    QTRY_COMPARE(f.marks(), f.expected(ruleLines(), matches()));
}

void TestOverview::clickingTheStripScrollsThere()
{
    OverviewFixture f;
    TFmSkarvel& w = f.showLog(numberedLog(5000, {{4000, "ERR"}}));
    QTRY_VERIFY(!f.strip().isScanning());
    QTRY_VERIFY(!f.marks().empty());
    QVERIFY(w.MFileList->topLine() > 4500); // listed: the end in view
    const overview::BinMap map(5000, f.strip().bins());
    const int y = f.strip().binArea().top() + map.lastPixel(4000);
    const int page = w.MFileList->viewport()->height() / w.MFileList->rowHeight();

    QTest::mouseClick(&f.strip(), Qt::LeftButton, {}, QPoint(4, y));
    const std::int64_t top = w.MFileList->topLine();
    QVERIFY2(top <= 4000 && 4000 < top + page, qPrintable(QString::number(top)));
    // Near the middle, not at an edge.
    QVERIFY2(4000 - top >= page / 4 && top + page - 4000 >= page / 4, qPrintable(QString::number(top)));

    // Dragging to the top goes to the first lines.
    QTest::mousePress(&f.strip(), Qt::LeftButton, {}, QPoint(4, y));
    QMouseEvent drag(QEvent::MouseMove, QPointF(4, f.strip().binArea().top()), f.strip().mapToGlobal(QPointF(4, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f.strip(), &drag);
    QTest::mouseRelease(&f.strip(), Qt::LeftButton, {}, QPoint(4, f.strip().binArea().top()));
    QCOMPARE(w.MFileList->topLine(), 0);
}

void TestOverview::clickingABinShowsOneOfItsLines()
{
    // More lines than the strip has bins of counts, and many more than pixels: a pixel row
    // stands for more lines than the list shows, and the marked ones lie at its far end.
    constexpr int kLines = 200000;
    int pixels = 0;
    {
        OverviewFixture probe; // the strip's height in this window
        probe.showLog(numberedLog(kLines, {}));
        QTRY_VERIFY(probe.strip().isVisible());
        pixels = probe.strip().binArea().height();
    }
    QVERIFY(pixels > 50);
    const overview::BinMap map(kLines, pixels);
    const int bin = pixels / 3;
    const std::int64_t marked = map.endRow(bin) - 2; // ERR; WARN on the bin's first line
    OverviewFixture f;
    TFmSkarvel& w = f.showLog(numberedLog(kLines, {{static_cast<int>(map.firstRow(bin)), "WARN"},
                                                   {static_cast<int>(marked), "ERR"}}));
    QVERIFY(marked - map.firstRow(bin) > 2 * w.MFileList->viewport()->height() / w.MFileList->rowHeight());
    QTRY_COMPARE(f.strip().binArea().height(), pixels);
    QTRY_VERIFY(!f.strip().isScanning());
    QTRY_COMPARE(f.strip().ruleAt(bin), 0);
    QVERIFY(f.strip().lineBins().width() > 1); // counted by bins of several lines
    QVERIFY(f.strip().memoryBytes() < 1024 * 1024);

    const int y = f.strip().binArea().top() + bin;
    QTest::mouseClick(&f.strip(), Qt::LeftButton, {}, QPoint(3, y));
    const std::int64_t page = w.MFileList->viewport()->height() / w.MFileList->rowHeight();
    // The bin's red line, the colour it shows, comes into view.
    QTRY_VERIFY2(w.MFileList->topLine() <= marked && marked < w.MFileList->topLine() + page,
                 qPrintable(QString::number(w.MFileList->topLine())));
    // Hovering tells both of its lines.
    QTRY_VERIFY(!f.strip().describe(bin).isEmpty());
    const QString told = f.strip().describe(bin);
    QVERIFY2(told.contains("1 line: ERR") && told.contains("1 line: WARN"), qPrintable(told));
}

void TestOverview::showsWhileSomethingMarksBesideTheScrollBar()
{
    OverviewFixture f;
    TFmSkarvel& w = f.showLog(numberedLog(50, {{20, "needle"}}), "highlight.count=0\n");
    QVERIFY(w.Highlighter1.rules().empty());
    const QRect viewport = w.MFileList->viewport()->geometry();
    QScrollBar* bar = w.MFileList->verticalScrollBar();
    QTRY_VERIFY(bar->isVisible());
    QVERIFY(!f.strip().isVisible());

    f.find("needle");
    QTRY_VERIFY(f.strip().isVisible());
    // Beside the scroll bar, as tall as it; the list keeps its place, its lines give the room.
    QCOMPARE(QRect(w.MFileList->mapTo(w.centralWidget(), QPoint(0, 0)), w.MFileList->size()), QRect(2, 2, 598, 429));
    const QRect strip = f.strip().geometry();
    QCOMPARE(strip.right() + 1, bar->mapTo(w.MFileList, QPoint(0, 0)).x());
    QCOMPARE(strip.top(), bar->mapTo(w.MFileList, QPoint(0, 0)).y());
    QCOMPARE(strip.height(), bar->height());
    QCOMPARE(w.MFileList->viewport()->width(), viewport.width() - OverviewStrip::kWidth);
    QCOMPARE(w.MFileList->viewport()->geometry().right() + 1, strip.left());
    QTRY_COMPARE(f.marks(), f.expected({}, {20}));

    w.Find1->close();
    QTRY_VERIFY(!f.strip().isVisible());
    QCOMPARE(w.MFileList->viewport()->geometry(), viewport);
}

void TestOverview::eachTabHasTheStripOfItsOwnLog()
{
    OverviewFixture f;
    TFmSkarvel& w = f.showLog(numberedLog(400, {{100, "ERR"}}));
    w.openInNewTab(f.folder.write("b.log", numberedLog(400, {{300, "WARN"}})));
    QCOMPARE(w.Tabs1->count(), 2);
    QTRY_VERIFY(!f.strip().isScanning());
    // The current tab is the new one: its strip, beside its own list.
    QCOMPARE(f.strip().parentWidget(), static_cast<QWidget*>(w.MFileList));
    QTRY_COMPARE(f.marks(), f.expected({{300, 1}}, {}));
    w.Tabs1->setCurrent(0);
    QTRY_VERIFY(!f.strip().isScanning());
    QTRY_COMPARE(f.marks(), f.expected({{100, 0}}, {}));
    QVERIFY(f.strip().isVisible());
}

namespace {
// A big log's index, held after its first blocks until the gate opens, for one test.
std::atomic<bool> gateOpen{false};
std::atomic<int> blocksLet{0};

struct IndexHeld {
    explicit IndexHeld(int blocks)
    {
        follow::Listing::setDefaultIndexingThreshold(64 * 1024);
        gateOpen = false;
        blocksLet = blocks;
        lines::BackgroundIndex::setPace([](const std::atomic<bool>& cancelled) {
            if (gateOpen || cancelled)
                return false;
            if (blocksLet > 0) {
                --blocksLet;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return true;
        });
    }
    ~IndexHeld()
    {
        gateOpen = true;
        lines::BackgroundIndex::setPace({});
        follow::Listing::setDefaultIndexingThreshold(follow::Listing::kIndexOnWorkerBytes);
    }
    IndexHeld(const IndexHeld&) = delete;
    IndexHeld& operator=(const IndexHeld&) = delete;
};
} // namespace

void TestOverview::aBigLogsRuleLinesAreCountedAlongItsIndex()
{
    const IndexHeld held(2);
    {
        constexpr int kLines = 300000; // about 3.6 MB: four blocks of the index
        OverviewFixture f;
        TFmSkarvel& w = f.showLog(numberedLog(kLines, {{5, "ERR"}, {100000, "WARN"}, {150000, "WARN ERR"},
                                                       {250000, "WARN"}, {kLines - 3, "ERR"}}));
        follow::Listing& listing = w.currentLog().listing;
        QTRY_VERIFY(listing.isIndexing());
        // The lines the index has listed are counted while it is held.
        QTRY_VERIFY(f.strip().countedAlongIndex() > 0);
        QVERIFY(listing.isIndexing());
        gateOpen = true;
        QTRY_VERIFY_WITH_TIMEOUT(!listing.isIndexing() && !listing.isListing(), 20000);
        QCOMPARE(w.MFileList->lineCount(), kLines);
        QTRY_VERIFY(!f.strip().isScanning());
        QCOMPARE(f.strip().countedAlongIndex(), 0); // taken over by the list's count
        QTRY_COMPARE(f.marks(), f.expected({{5, 0}, {100000, 1}, {150000, 0}, {250000, 1}, {kLines - 3, 0}}, {}));
        std::uint32_t errLines = 0;
        std::uint32_t warnLines = 0;
        for (int b = 0; b < f.strip().lineBins().bins(); ++b) {
            errLines += f.strip().lineBins().count(b, 0);
            warnLines += f.strip().lineBins().count(b, 1);
        }
        QCOMPARE(errLines, 3u);
        QCOMPARE(warnLines, 2u);
        QCOMPARE(f.strip().lineBins().rows(), static_cast<std::int64_t>(kLines));
    }
}

QTEST_MAIN(TestOverview)
#include "tst_overview.moc"
