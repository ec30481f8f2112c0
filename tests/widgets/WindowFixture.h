#pragma once
#include "TestFiles.h"
#include "core/FmSkarvel.h"
#include "lines/PieceListing.h"
#include "platform/FileAccess.h"
#include "desktop/MessageBox.h"
#include "desktop/OpenDialog.h"
#include "settings/ConfigFile.h"
#include "textlist/LogView.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// One main window over a temporary folder that holds its settings file and the logs; message
// boxes are recorded ("caption: text") instead of shown, and the open dialog is answered by
// the test.
struct WindowFixture {
    WindowFixture()
    {
        desktop::setMessageBoxHandler([this](const QString& text, const QString& caption) {
            messages << caption + ": " + text;
            if (onMessage)
                onMessage();
        });
        desktop::OpenDialog::setAnswer([this] { return dialogAnswer; });
    }
    ~WindowFixture()
    {
        window.reset();
        desktop::setMessageBoxHandler({});
        desktop::OpenDialog::setAnswer({});
        platform::setOpenFault({});
        platform::setReadFault({});
        follow::Listing::setDefaultIndexingThreshold(follow::Listing::kIndexOnWorkerBytes);
        follow::Listing::setDefaultSyncBytes(follow::Listing::kSyncBytes);
        lines::PieceListing::setPace({});
        lines::PieceListing::setPieceBytes(lines::PieceListing::kPieceBytes);
    }

    void writeSettings(const settings::Settings& s) { folder.write("Skarvel.conf", settings::configText(s)); }
    void writeSettings(const std::string& target, int checking = 300, int updating = 300)
    {
        settings::Settings s;
        s.TargetLog = target;
        s.CheckingSpeed = checking;
        s.UpdatingSpeed = updating;
        writeSettings(s);
    }
    // Writes a log into the folder, names it in the settings with the given speeds and shows
    // the window; returns the log's path.
    std::string showWithLog(const std::string& name, const std::string& contents, int checking = 300,
                            int updating = 300)
    {
        const std::string log = folder.write(name, contents);
        writeSettings(log, checking, updating);
        show();
        waitIndexed();
        return log;
    }
    // A big log is indexed behind its end shown first, a compressed one listed on a worker:
    // tests of the whole list wait for it.
    void waitIndexed()
    {
        const follow::Listing* listing = &window->currentLog().listing;
        if (!QTest::qWaitFor([listing] { return !listing->isIndexing() && !listing->isListing(); }, 60000))
            qWarning("the log is still being indexed after a minute");
    }
    // Waits until both timers of the watch have ticked n times more: whatever n ticks would do
    // has been done then, however slow the machine. False if they stopped ticking.
    bool waitTicks(int n)
    {
        QSignalSpy checks(window->CheckingTimer, &QTimer::timeout);
        QSignalSpy updates(window->SystemTimer, &QTimer::timeout);
        return QTest::qWaitFor([&] { return checks.count() >= n && updates.count() >= n; }, 60000);
    }
    TFmSkarvel& show()
    {
        window = std::make_unique<TFmSkarvel>(folder.path("Skarvel.conf"));
        window->show();
        return *window;
    }
    QStringList lines() const
    {
        QStringList out;
        for (std::int64_t i = 0; i < window->MFileList->lineCount(); ++i)
            out << window->MFileList->lineText(i);
        return out;
    }

    TestFolder folder;
    std::unique_ptr<TFmSkarvel> window;
    QStringList messages;
    std::function<void()> onMessage;
    std::optional<QString> dialogAnswer;
};

// Holds every listing on the worker after each piece it hands over, until opened (or the
// listing is cancelled): a test sees it in flight, with some of its lines taken in, whatever
// the machine's speed.
struct ListingGate {
    ListingGate()
    {
        lines::PieceListing::setPace([this](const std::atomic<bool>& cancelled) {
            if (opened.load() || cancelled.load())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return true;
        });
    }
    ~ListingGate() { lines::PieceListing::setPace({}); }
    void open() { opened.store(true); }
    std::atomic<bool> opened{false};
};

