#include "WindowFixture.h"
#include "platform/InputSpool.h"

#include <QPushButton>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

// Standard input followed in the window: from the start, watched at once, named in the caption,
// its end noted in the list; never stored as the target, and left behind by an Open.
class TestStandardInput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { std::signal(SIGPIPE, SIG_IGN); }
    void isListedFromTheStartAndFollowedAtOnce();
    void endIsNotedOnceAllOfItIsListed();
    void isNeverStoredNorRecent();
    void openingAFileLeavesItBehindAndAFailedOpenDoesNot();
};

namespace {

// A pipe into a spool in the test's folder, as the program makes one of its standard input.
struct PipedInput {
    explicit PipedInput(const TestFolder& folder)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            qFatal("no pipe");
        writer = ends[1];
        owned = std::make_unique<platform::InputSpool>(ends[0], std::vector<std::string>{folder.path("")});
        spool = owned.get();
    }
    ~PipedInput() { end(); }
    bool put(const std::string& bytes) const
    {
        return ::write(writer, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    void end()
    {
        if (writer >= 0)
            ::close(writer);
        writer = -1;
    }
    int writer = -1;
    std::unique_ptr<platform::InputSpool> owned; // until the window takes it
    platform::InputSpool* spool;
};

} // namespace

void TestStandardInput::isListedFromTheStartAndFollowedAtOnce()
{
    WindowFixture f;
    f.showWithLog("stored.log", "stored line\n", 10, 10);
    TFmSkarvel& w = *f.window;
    PipedInput input(f.folder);
    QVERIFY(input.put("written before the window\nsecond\n"));
    QTRY_COMPARE(input.spool->size(), qint64(33));

    w.openInput(std::move(input.owned));
    QCOMPARE(f.lines(), QStringList({"written before the window", "second"}));
    QCOMPARE(w.BtnStart->text(), QString("Stop"));
    QCOMPARE(w.windowTitle(), QString("Skarvel by ZUK - standard input : started"));

    QVERIFY(input.put("third, in two wri"));
    QVERIFY(input.put("tes\nfourth\n"));
    QTRY_COMPARE(f.lines(), QStringList({"written before the window", "second", "third, in two writes", "fourth"}));
    QTRY_COMPARE(w.windowTitle(), QString("Skarvel by ZUK - standard input : started"));
    QCOMPARE(w.MFileList->notice(), QString());
    QVERIFY(f.messages.isEmpty());
}

void TestStandardInput::endIsNotedOnceAllOfItIsListed()
{
    WindowFixture f;
    f.showWithLog("stored.log", "stored line\n", 10, 10);
    TFmSkarvel& w = *f.window;
    PipedInput input(f.folder);
    w.openInput(std::move(input.owned));
    QVERIFY(input.put("one\n"));
    QTRY_COMPARE(f.lines(), QStringList({"one"}));

    // Stopped, the list has not caught up when the input ends: it does not say so yet.
    w.BtnStart->click();
    bool heard = false; // queued after the window's own handling of the end
    QObject::connect(input.spool, &platform::InputSpool::finished, w.MFileList, [&heard] { heard = true; });
    QVERIFY(input.put("two\n"));
    input.end();
    QTRY_VERIFY(heard);
    QVERIFY(input.spool->ended());
    QCOMPARE(f.lines(), QStringList({"one"}));
    QCOMPARE(w.MFileList->notice(), QString());

    w.BtnStart->click();
    QTRY_COMPARE(f.lines(), QStringList({"one", "two"}));
    QTRY_COMPARE(w.MFileList->notice(), QString("Standard input ended"));
    // Clear keeps the notice: nothing more is coming.
    w.BtnClear->click();
    QCOMPARE(w.MFileList->notice(), QString("Standard input ended"));

    // Watching while the input ends: the notice follows its last line.
    PipedInput second(f.folder);
    w.openInput(std::move(second.owned));
    QCOMPARE(w.MFileList->notice(), QString());
    QVERIFY(second.put("last\n"));
    second.end();
    QTRY_COMPARE(w.MFileList->notice(), QString("Standard input ended"));
    QCOMPARE(f.lines(), QStringList({"last"}));
}

void TestStandardInput::isNeverStoredNorRecent()
{
    WindowFixture f;
    const std::string stored = f.showWithLog("stored.log", "stored line\n", 10, 10);
    TFmSkarvel& w = *f.window;
    PipedInput input(f.folder);
    w.openInput(std::move(input.owned));
    QVERIFY(input.put("piped\n"));
    QTRY_COMPARE(f.lines(), QStringList({"piped"}));
    w.close();

    settings::Settings s;
    settings::LoadConfig(f.folder.path("Skarvel.conf"), s);
    QCOMPARE(s.TargetLog, stored);
    const std::string prefs = TestFolder::read(f.folder.path("Skarvel.prefs"));
    QVERIFY2(prefs.find("recent.") == std::string::npos, prefs.c_str());
}

void TestStandardInput::openingAFileLeavesItBehindAndAFailedOpenDoesNot()
{
    WindowFixture f;
    f.showWithLog("stored.log", "stored line\n", 10, 10);
    TFmSkarvel& w = *f.window;
    PipedInput input(f.folder);
    w.openInput(std::move(input.owned));
    QVERIFY(input.put("piped\n"));
    QTRY_COMPARE(f.lines(), QStringList({"piped"}));

    // A cancelled Open (the dialog holds no name yet) keeps following standard input.
    f.dialogAnswer = QString();
    w.Open1Click();
    QCOMPARE(w.windowTitle(), QString("Skarvel by ZUK - standard input : started"));
    QVERIFY(input.put("still piped\n"));
    QTRY_COMPARE(f.lines(), QStringList({"piped", "still piped"}));

    const std::string other = f.folder.write("other.log", "other line\n");
    f.dialogAnswer = QString::fromStdString(other);
    w.Open1Click();
    QCOMPARE(f.lines(), QStringList({"other line"}));
    QCOMPARE(w.windowTitle(), QString("Skarvel by ZUK - other.log : started"));
    QTRY_COMPARE(w.windowTitle(), QString("Skarvel by ZUK - other.log : started"));
    // Nothing reads the pipe any more: its writer learns so at once.
    QVERIFY(!input.put("no one reads this\n"));
    QCOMPARE(errno, EPIPE);
    // Watching goes on, on the file opened.
    f.folder.append("other.log", "appended\n");
    QTRY_COMPARE(f.lines(), QStringList({"other line", "appended"}));
    QCOMPARE(w.MFileList->notice(), QString());
    settings::Settings s;
    settings::LoadConfig(f.folder.path("Skarvel.conf"), s);
    QCOMPARE(s.TargetLog, other);
}

QTEST_MAIN(TestStandardInput)
#include "tst_standardinput.moc"
