#include "WindowFixture.h"
#include "search/Matcher.h"
#include "textlist/LineText.h"
#include "tools/FindBar.h"
#include "tools/LogFilter.h"
#include "tools/LogFind.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>
#include <fcntl.h>
#include <unistd.h>

using search::Show;

// A log changed behind the list while it is not watched: find, filter and copy read the lines
// as the list shows them.
class TestRewrittenLog : public QObject {
    Q_OBJECT
private slots:
    void findAndFilterAgreeWithTheShownLines_data();
    void findAndFilterAgreeWithTheShownLines();
    void whatWasShownStaysOnARotation_data();
    void whatWasShownStaysOnARotation();
};

namespace {

// Lines "line NNNNN alpha", n of them.
std::string alphaLines(int n)
{
    std::string out;
    char line[32];
    for (int i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line, "line %05d alpha\n", i);
        out += line;
    }
    return out;
}

struct Fixture : WindowFixture {
    textlist::LogView& view() { return *window->MFileList; }
    tools::LogFind& find() { return *window->Find1; }
    tools::LogFilter& filter() { return *window->Filter1; }
    void search(const QString& text)
    {
        find().open();
        if (find().bar()->field()->text() == text)
            return;
        QSignalSpy finished(&find(), &tools::LogFind::searchFinished);
        find().bar()->field()->setText(text);
        QTRY_VERIFY(finished.count() > 0 && !find().isSearching());
    }
    // Lines a search found gone are told at the next paint, and the searches start again then:
    // settled once a paint and its report have passed with no search running.
    void settle()
    {
        for (int round = 0; round < 10; ++round) {
            QTRY_VERIFY(!find().isSearching() && !filter().isComputing());
            QSignalSpy painted(&view(), &textlist::LogView::painted);
            view().viewport()->update();
            QTRY_VERIFY(painted.count() > 0);
            bool told = false;
            QTimer::singleShot(0, &view(), [&told] { told = true; }); // runs after the paint's report
            QTRY_VERIFY(told);
            if (!find().isSearching() && !filter().isComputing())
                return;
        }
        QFAIL("the searches keep starting again");
    }
    // How many lines of the list, as it shows them, match text.
    std::size_t shownMatching(const QString& text)
    {
        const search::Matcher matcher({text, false, false});
        std::size_t n = 0;
        for (std::int64_t i = 0; i < view().lineCount(); ++i)
            n += matcher.matches(view().lineText(i)) ? 1 : 0;
        return n;
    }
};

void overwrite(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY);
    QVERIFY(fd >= 0);
    QCOMPARE(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

} // namespace

void TestRewrittenLog::findAndFilterAgreeWithTheShownLines_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("change"); // "rewrite": the first half, same length; "truncate": to half
    QTest::addColumn<QString>("pattern");
    for (const char* change : {"rewrite", "truncate"})
        for (const char* pattern : {"omega", "alpha", "line 0", "no longer"}) {
            QTest::addRow("%s, 3000 lines, %s", change, pattern) << 3000 << change << pattern;
            QTest::addRow("%s, 20000 lines, %s", change, pattern) << 20000 << change << pattern;
        }
}

void TestRewrittenLog::findAndFilterAgreeWithTheShownLines()
{
    QFETCH(int, lines);
    QFETCH(QString, change);
    QFETCH(QString, pattern);
    Fixture f;
    const std::string before = alphaLines(lines);
    const std::string log = f.showWithLog("app.log", before);
    QCOMPARE(f.view().lineCount(), lines);
    f.find().setDebounce(0);
    f.filter().setDebounce(0);
    f.search("alpha");
    QCOMPARE(f.find().matchCount(), std::size_t(lines));

    if (change == "rewrite") {
        std::string after = before;
        for (std::size_t at = after.find("alpha"); at < before.size() / 2; at = after.find("alpha", at))
            after.replace(at, 5, "omega");
        overwrite(log, after);
    } else {
        QCOMPARE(::truncate(log.c_str(), static_cast<off_t>(before.size() / 2)), 0);
    }
    f.search(pattern);
    f.filter().setShow(Show::Matching);
    f.settle();
    QVERIFY(f.window->currentLog().listing.bytesGone()); // the list says the log was rewritten

    // The count, the rows and the list's own lines agree; every row matches or is the mark.
    const std::size_t shown = f.shownMatching(pattern);
    f.settle();
    QCOMPARE(f.find().matchCount(), shown);
    QCOMPARE(f.view().rowCount(), static_cast<std::int64_t>(shown));
    for (std::int64_t r = 0; r < f.view().rowCount(); ++r) {
        const QString text = f.view().lineText(f.view().lineAtRow(r));
        QVERIFY2(text.contains(pattern) || text == textlist::goneLineMark(), qPrintable(text));
        QVERIFY(!text.contains("omega") || pattern == "omega"); // never bytes the list did not list
    }
    QCOMPARE(f.shownMatching("omega"), std::size_t(0));
}

void TestRewrittenLog::whatWasShownStaysOnARotation_data()
{
    QTest::addColumn<QString>("rotation");
    QTest::addColumn<QString>("notice");
    const QString later = QString::fromUtf8(" \u2014 Watch or File > Open lists it again");
    QTest::newRow("copytruncate") << "copytruncate"
                                  << "The log was rotated to app.log.1; the listed lines are read from there" + later;
    QTest::newRow("emptied") << "emptied" << "The log was rewritten after it was listed" + later;
}

void TestRewrittenLog::whatWasShownStaysOnARotation()
{
    QFETCH(QString, rotation);
    QFETCH(QString, notice);
    Fixture f;
    const std::string before = alphaLines(60000);
    const std::string log = f.showWithLog("app.log", before);
    QCOMPARE(f.view().lineCount(), 60000);
    if (rotation == "copytruncate")
        f.folder.write("app.log.1", before);
    QCOMPARE(::truncate(log.c_str(), 0), 0);
    f.view().scrollToLine(0);
    f.view().viewport()->update();
    QTRY_VERIFY(f.window->currentLog().listing.bytesGone());
    QCOMPARE(f.window->currentLog().listing.goneNotice(), notice);
    QCOMPARE(f.view().lineText(0), QString("line 00000 alpha"));
    QCOMPARE(f.view().lineText(59999), QString("line 59999 alpha"));
    f.find().setDebounce(0);
    f.search("alpha");
    QCOMPARE(f.find().matchCount(), std::size_t(60000));
    QCOMPARE(f.shownMatching("no longer"), std::size_t(0));
}

QTEST_MAIN(TestRewrittenLog)
#include "tst_rewrittenlog.moc"
