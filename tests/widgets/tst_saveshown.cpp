/*
 * Checks that saving the shown lines writes their exact bytes, refuses to write over the open log
 * or its rotated copy, and leaves no partial file after a cancel or a read error. A test shows a
 * log through SaveFixture, which answers the save dialog by a hook, then triggers the action and
 * compares messages, folder and saved bytes. A save goes on after the action returns, so results
 * are read once isSaving() is false; a refusal is reported before the action returns and needs no
 * wait. Read faults are a process-wide hook, to be cleared again by the test that sets it.
 */
#include "WindowFixture.h"
#include "desktop/SaveDialog.h"
#include "search/ShownText.h"
#include "tools/FindBar.h"
#include "tools/LogFilter.h"
#include "tools/LogFind.h"
#include "tools/SaveShownLines.h"

#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <thread>
#include <unistd.h>

using search::Show;

// File > Save shown lines as…: the menu entry, driven with the save dialog answered by the test.
class TestSaveShown : public QObject {
    Q_OBJECT
private slots:
    void entrySitsInTheFileMenuWithItsShortcut();
    void savesExactlyTheShownLines_data();
    void savesExactlyTheShownLines();
    void refusesToWriteOverTheOpenLog_data();
    void refusesToWriteOverTheOpenLog();
    void tellsHowManyLinesWereGone();
    void cancelLeavesNoFileBehind();
    void aReadErrorLeavesNoFileAndSaysWhy();
    void anEmptyListHasNothingToSave();
};

namespace {

// Records what the dialog was asked and holds the answer it gives. The hook is static in
// SaveDialog and its lambda captures this, so two fixtures must not live at once: the later one
// would take over the answers.
struct SaveFixture : WindowFixture {
    SaveFixture()
    {
        desktop::SaveDialog::setAnswer([this](const QString& directory, const QString& name) {
            ++asked;
            askedDirectory = directory;
            askedName = name;
            return saveAnswer;
        });
    }
    ~SaveFixture()
    {
        // The window goes first, while the hook and the members it writes to still exist. The hook
        // is then cleared, since it would otherwise keep the address of a destroyed fixture.
        window.reset();
        desktop::SaveDialog::setAnswer({});
    }
    TFmSkarvel& showLog(const std::string& name, const std::string& contents)
    {
        log = showWithLog(name, contents);
        window->activateWindow();
        // Qt delivers a window's shortcuts while that window is active, and one test saves by key.
        // A window that stays inactive gives a warning here, so that tests which trigger the
        // action directly can still run.
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("window not active");
        window->Find1->setDebounce(0);
        window->Filter1->setDebounce(0);
        return *window;
    }
    tools::SaveShownLines& saver() { return *window->SaveShown1; }
    // Returns once the filter has settled, so that a caller can take rowCount() as final.
    void filter(const QString& text, Show show)
    {
        window->Find1->open();
        window->Find1->bar()->field()->setText(text);
        window->Filter1->setShow(show);
        QTRY_VERIFY(!window->Filter1->isComputing());
    }
    // Chooses File > Save shown lines as… with the dialog answering name in the folder.
    void saveAs(const std::string& name)
    {
        saveAnswer = QString::fromStdString(folder.path(name));
        saver().action()->trigger();
    }
    // The folder's files but the preferences, which a search may write (its history).
    QStringList files() const
    {
        // Hidden and system entries are included so that a leftover temporary file or a dangling
        // link would show up too. Sorting by name gives a fixed order, which lets the tests
        // compare whole lists.
        QStringList all =
            QDir(QString::fromStdString(folder.path(""))).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        all.removeAll("Skarvel.prefs");
        return all;
    }

    std::string log;
    // Holds no value until a test sets it; the hook hands it to the dialog as it stands.
    std::optional<QString> saveAnswer;
    int asked = 0;
    QString askedDirectory;
    QString askedName;
};

// The lines of bytes with their line ends, those whose text holds (or, with keep false, does
// not hold) word.
std::string linesWith(const std::string& bytes, const std::string& word, bool keep)
{
    std::string out;
    for (std::size_t from = 0; from < bytes.size();) {
        const std::size_t lf = bytes.find('\n', from);
        // One past the line feed, or the end of the bytes for an open last line: "a\nbc" gives
        // "a\n" and then "bc". Line ends stay with their lines, so CR LF comes through unchanged.
        const std::size_t to = lf == std::string::npos ? bytes.size() : lf + 1;
        const std::string line = bytes.substr(from, to - from);
        // Comparing the result with keep serves both modes: with keep true a line needs the word,
        // with keep false it must lack it.
        if ((line.find(word) != std::string::npos) == keep)
            out += line;
        from = to;
    }
    return out;
}

} // namespace

void TestSaveShown::entrySitsInTheFileMenuWithItsShortcut()
{
    SaveFixture f;
    f.showLog("a.log", "a\n");
    const QList<QAction*> file = f.window->re1->actions();
    const qsizetype at = file.indexOf(f.saver().action());
    // Rules out a missing entry, for which indexOf gives -1, as well as one at the top of the
    // menu.
    QVERIFY(at > 0);
    QVERIFY(file.at(at + 1)->isSeparator());
    QCOMPARE(file.at(at + 2), f.window->CloseTab1);
    QCOMPARE(f.saver().action()->shortcut(), QKeySequence("Ctrl+Shift+S"));
}

void TestSaveShown::savesExactlyTheShownLines_data()
{
    QTest::addColumn<int>("show");
    QTest::newRow("all lines") << int(Show::All);
    QTest::newRow("only matching") << int(Show::Matching);
    QTest::newRow("all but matching") << int(Show::NotMatching);
}

void TestSaveShown::savesExactlyTheShownLines()
{
    QFETCH(int, show);
    SaveFixture f;
    // CR LF and LF lines, 8-bit and UTF-8 bytes, and an open last line that matches.
    std::string contents;
    // Multiples of 9 get "error", 56 of the 500 lines, and odd numbers end in CR LF. A lone \xe9
    // is not valid UTF-8, so a save that decoded and encoded the text again could not give back
    // these bytes.
    for (int i = 0; i < 500; ++i)
        contents += "line " + std::to_string(i) + (i % 9 == 0 ? " error \xc3\xa9" : " fine \xe9") + (i % 2 ? "\r\n" : "\n");
    contents += "last error, open";
    f.showLog("app.log", contents);
    if (show != int(Show::All))
        f.filter("error", static_cast<Show>(show));
    // Taken before the save, to compare with the number of lines in the file.
    const std::int64_t rows = f.window->MFileList->rowCount();

    // Chosen by its key, as a user would.
    f.saveAnswer = QString::fromStdString(f.folder.path("saved.log"));
    QTest::keyClick(f.window->MFileList, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.asked, 1);
    // The dialog starts in the log's own folder; path("") has one character more at its end, which
    // is dropped for the comparison.
    QCOMPARE(f.askedDirectory, QString::fromStdString(f.folder.path("")).chopped(1));
    QCOMPARE(f.askedName, QString("app-shown.log"));
    QTRY_VERIFY(!f.saver().isSaving());
    QCOMPARE(f.messages, QStringList());

    const std::string saved = TestFolder::read(f.folder.path("saved.log"));
    const std::string expected = show == int(Show::All) ? contents : linesWith(contents, "error", show == int(Show::Matching));
    QVERIFY(saved == expected);
    // An open last line has no line feed and is added by hand. Showing only matches gives 56 line
    // feeds plus 1, so 57 lines; all but matching gives 444 plus 0. back() needs a non-empty
    // string, which the comparison above has ensured.
    const auto linesSaved = std::count(saved.begin(), saved.end(), '\n') + (saved.back() == '\n' ? 0 : 1);
    QCOMPARE(linesSaved, rows);
    QCOMPARE(f.files(), QStringList({"Skarvel.conf", "app.log", "saved.log"}));
    QVERIFY(f.saver().action()->isEnabled());
}

void TestSaveShown::refusesToWriteOverTheOpenLog_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("its own path") << "app.log";
    QTest::newRow("a hard link") << "hard.log";
    QTest::newRow("a symbolic link") << "soft.log";
    QTest::newRow("the rotated copy read from") << "app.log.1";
    QTest::newRow("the log, renamed by a rotation") << "app.log.1";
    QTest::newRow("the new log at its name") << "app.log";
}

void TestSaveShown::refusesToWriteOverTheOpenLog()
{
    QFETCH(QString, name);
    SaveFixture f;
    std::string contents;
    for (int i = 0; i < 2000; ++i)
        contents += "line " + std::to_string(i) + "\n";
    f.showLog("app.log", contents);
    // Both links are made before any rename. Afterwards the hard link still shares the renamed
    // log's inode, while the symbolic link leads to whatever now has the name app.log.
    QVERIFY(::link(f.log.c_str(), f.folder.path("hard.log").c_str()) == 0);
    QVERIFY(::symlink(f.log.c_str(), f.folder.path("soft.log").c_str()) == 0);
    // The name alone does not tell the rows apart, as app.log and app.log.1 each stand in two of
    // them, so the row's tag picks the set-up.
    const QString row = QTest::currentDataTag();
    const bool copied = row == "the rotated copy read from";
    if (row.startsWith("the log, renamed") || row.startsWith("the new log")) {
        // Renamed and a new log made at its name: the list still shows the renamed one.
        QVERIFY(std::rename(f.log.c_str(), f.folder.path("app.log.1").c_str()) == 0);
        f.folder.write("app.log", "new\n");
    }
    if (copied) {
        // Rotated by copying and truncating: the list reads its lines from the copy.
        f.folder.write("app.log.1", contents);
        QVERIFY(::truncate(f.log.c_str(), 0) == 0);
        // Searching reads the listed lines again, which brings the truncation to light and makes
        // the list turn to the copy. The save has to wait for that, because the refusal expected
        // here names the copy.
        f.window->Find1->open();
        f.window->Find1->bar()->field()->setText("line 1999");
        QTRY_VERIFY(!f.window->currentLog().listing.lines().rotatedCopy().empty());
    }
    const QStringList before = f.files();
    // A list of names would not show that a file was emptied or rewritten in place, so the bytes
    // are kept as well.
    std::map<QString, std::string> contentsBefore;
    for (const QString& file : before)
        contentsBefore[file] = TestFolder::read(f.folder.path(file.toStdString()));
    f.saveAs(name.toStdString());
    const QString why = copied ? "it is the rotated copy the listed lines are read from" : "it is the open log";
    QCOMPARE(f.messages, QStringList("Error: Cannot save over \"" + name + "\": " + why + "."));
    QVERIFY(!f.saver().isSaving());
    QCOMPARE(f.files(), before);
    for (const QString& file : before)
        QVERIFY(TestFolder::read(f.folder.path(file.toStdString())) == contentsBefore[file]);
}

void TestSaveShown::tellsHowManyLinesWereGone()
{
    SaveFixture f;
    // Larger than the listed bytes the list keeps in memory: truncated, its first lines are gone.
    std::string contents;
    // About 18.5 MB in all, with CR LF ends so that the ends written after the marks can be
    // checked too.
    for (int i = 0; i < 200000; ++i)
        contents += "line " + std::to_string(i) + std::string(80, '.') + "\r\n";
    f.showLog("big.log", contents);
    QVERIFY(::truncate(f.log.c_str(), 0) == 0);
    f.saveAs("saved.log");
    QTRY_VERIFY(!f.saver().isSaving());

    textlist::LogView& view = *f.window->MFileList;
    std::int64_t gone = 0;
    while (gone < view.lineCount() && view.lineText(gone) == search::goneLineMark())
        ++gone;
    // Both kinds of line must be present, or the checks below would prove nothing about the place
    // where they meet.
    QVERIFY(gone > 0 && gone < view.lineCount());
    QCOMPARE(f.messages, QStringList(QString("Skarvel: Saved %1 lines to \"saved.log\". %2 of them were no longer in the "
                                             "log, saved as \"[line no longer in the log]\".")
                                         .arg(QLocale().toString(200000), QLocale().toString(gone))));
    const std::string saved = TestFolder::read(f.folder.path("saved.log"));
    std::string expected;
    for (std::int64_t i = 0; i < gone; ++i)
        expected += "[line no longer in the log]\r\n";
    const std::size_t keptFrom = contents.find("line " + std::to_string(gone) + ".");
    QVERIFY(saved == expected + contents.substr(keptFrom));
    QVERIFY(f.window->currentLog().listing.bytesGone()); // the list says so too
}

void TestSaveShown::cancelLeavesNoFileBehind()
{
    SaveFixture f;
    std::string contents;
    for (int i = 0; i < 100000; ++i)
        contents += "line " + std::to_string(i) + std::string(60, '.') + "\n";
    f.showLog("app.log", contents);
    // The target exists beforehand: a cancelled save must leave the old file as it was, not merely
    // remove a new one.
    f.folder.write("saved.log", "kept\n");
    // A disk that holds the save's reads until Cancel is pressed, so that the save is still
    // running then however slow the machine is; the window's own reads pass.
    static std::atomic<bool> held;
    held = true;
    // The hook runs on the worker's thread as well, so it captures no locals and reads a flag that
    // is static and atomic.
    platform::setReadFault([](const std::string&, std::int64_t) {
        while (held && QThread::currentThread() != QCoreApplication::instance()->thread())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    });
    // Declared after f and so destroyed before it. The window's destruction waits for the worker,
    // which would never end while held is true.
    struct Release {
        ~Release() { held = false; } // also when a check fails, so that the worker can end
    } release;
    f.saver().setProgressAfter(0);
    QSignalSpy finished(&f.saver(), &tools::SaveShownLines::finished);
    f.saveAs("saved.log");
    QVERIFY(f.saver().isSaving());
    QVERIFY(!f.saver().action()->isEnabled());
    QTRY_VERIFY(f.saver().progress() && f.saver().progress()->isVisible());
    f.saver().progress()->findChild<QPushButton*>()->click();
    // The worker is still held in its read here, so this shows that Cancel ends the save for the
    // user without waiting for the worker.
    QCOMPARE(finished.count(), 1);
    QVERIFY(!f.saver().isSaving());
    QVERIFY(f.saver().action()->isEnabled());
    held = false;
    // The worker stops after the block it is reading and removes what it wrote.
    QTRY_COMPARE(f.files(), QStringList({"Skarvel.conf", "app.log", "saved.log"}));
    platform::setReadFault({});
    f.window.reset(); // waits for the worker
    // Checked again once the worker has ended and can no longer add or replace a file.
    QCOMPARE(f.files(), QStringList({"Skarvel.conf", "app.log", "saved.log"}));
    QCOMPARE(TestFolder::read(f.folder.path("saved.log")), std::string("kept\n"));
    QCOMPARE(f.messages, QStringList());
}

void TestSaveShown::aReadErrorLeavesNoFileAndSaysWhy()
{
    SaveFixture f;
    std::string contents;
    for (int i = 0; i < 30000; ++i)
        contents += "line " + std::to_string(i) + std::string(60, '.') + "\n";
    f.showLog("app.log", contents);
    // Set after the log is listed, so that the save meets the fault and the listing does not. The
    // log has about 2.1 MB and reads fail from 1 MiB on, which lets the save start well and break
    // off partway.
    platform::setReadFault([](const std::string&, std::int64_t offset) { return offset >= (1 << 20) ? EIO : 0; });
    f.saveAs("saved.log");
    QTRY_VERIFY(!f.saver().isSaving());
    platform::setReadFault({});
    QCOMPARE(f.messages, QStringList("Error: Cannot read file " + QString::fromStdString(f.log) + ": Input/output error"));
    QCOMPARE(f.files(), QStringList({"Skarvel.conf", "app.log"}));
}

void TestSaveShown::anEmptyListHasNothingToSave()
{
    SaveFixture f;
    f.showLog("app.log", "one\ntwo\n");
    f.window->BtnClearClick();
    f.saveAs("saved.log");
    // An empty list is refused before the dialog is asked for a name, so there is no save to wait
    // for.
    QCOMPARE(f.asked, 0);
    QCOMPARE(f.messages, QStringList("Skarvel: No lines are shown: there is nothing to save."));
    QCOMPARE(f.files(), QStringList({"Skarvel.conf", "app.log"}));
}

QTEST_MAIN(TestSaveShown)
#include "tst_saveshown.moc"
