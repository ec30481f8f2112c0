/*
 * Feeds a spool through a real pipe and checks what reaches its file, how it reports the end, and
 * what is left once it is destroyed. A test writes into one end of the pipe while the spool
 * empties the other in the background, so the checks first poll size() or ended() and only then
 * read the file back through path(). The finished signal arrives through the event loop, which
 * waitForEnd runs. Some tests change state of the whole process, such as signal handlers, a
 * resource limit or environment variables, and put it back before they end.
 */
#include "TestFiles.h"
#include "platform/FileAccess.h"
#include "platform/InputSpool.h"
#include "platform/PlatformError.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::InputSpool;

// A pipe whose read end goes to the spool; the test writes into the other.
struct Pipe {
    Pipe()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe");
        // The spool takes over this descriptor and closes it, so the destructor leaves it alone; a
        // second close could hit an unrelated file that has been given the same number since.
        read = ends[0];
        write = ends[1];
    }
    ~Pipe() { closeWriter(); }
    // Gives the spool its end of input. May be called twice: the -1 keeps the destructor from
    // closing a number that is no longer ours.
    void closeWriter()
    {
        if (write >= 0)
            ::close(write);
        write = -1;
    }
    // Blocks while the pipe is full, and repeats because one write may take only part of the
    // bytes. On false, errno still tells why the last write failed.
    bool put(const std::string& bytes) const
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(write, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    int read = -1;
    int write = -1;
};

// A writer that has lost its reader gets EPIPE instead of being killed by SIGPIPE.
struct NoSigpipe {
    NoSigpipe() { previous = std::signal(SIGPIPE, SIG_IGN); }
    ~NoSigpipe() { std::signal(SIGPIPE, previous); }
    void (*previous)(int);
};

// Cuts the string to what readAt really delivered, so a short read shows up as missing bytes and
// not as trailing zeros.
std::string spooled(const InputSpool& spool)
{
    const platform::ReadOnlyFile file(spool.path());
    std::string bytes(static_cast<std::size_t>(file.size()), '\0');
    bytes.resize(file.readAt(0, bytes.data(), bytes.size()));
    return bytes;
}

// Lets the spool's queued signal arrive; false when the spool has not ended within 10 s.
bool waitForEnd(const InputSpool& spool, const int& finishedSignals)
{
    QElapsedTimer waited;
    waited.start();
    // Waits for both the state and the signal: ended() can turn true before the queued signal has
    // been delivered by processEvents.
    while ((!spool.ended() || finishedSignals == 0) && waited.elapsed() < 10000) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return spool.ended() && finishedSignals == 1;
}

// A folder that cannot be opened gives an empty list.
std::vector<std::string> entries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

// Whether any descriptor of this process is open on the file with this identity.
bool openHere(const platform::FileIdentity& identity)
{
    // stat follows each link in /proc/self/fd to the open file itself, so device and inode
    // identify even a file that has no name left. The descriptor that listed the folder is closed
    // by now; its stat fails and it is passed over.
    for (const std::string& fd : entries("/proc/self/fd")) {
        struct stat st {};
        if (::stat(("/proc/self/fd/" + fd).c_str(), &st) == 0 && st.st_dev == identity.device &&
            st.st_ino == identity.inode)
            return true;
    }
    return false;
}

TEST(InputSpool, KeepsEveryByteInOrderAndReportsTheEnd)
{
    TestFolder folder;
    const std::string spoolFolder = folder.path("runtime");
    ::mkdir(spoolFolder.c_str(), 0700);
    Pipe pipe;
    InputSpool spool(pipe.read, {spoolFolder});
    int finishedSignals = 0;
    QObject::connect(&spool, &InputSpool::finished, [&] { ++finishedSignals; });

    // Bytes of every value, in pieces from one byte to several times the spool's write size,
    // some with pauses between them: the spool must hold what was written so far, as written.
    std::mt19937 random(19);
    std::string sent;
    for (int piece = 0; piece < 60; ++piece) {
        // Pieces 0, 15, 30 and 45 are the large ones; the others have 1 to 70000 bytes.
        const std::size_t size = piece % 15 == 0 ? 3 * InputSpool::kWriteBytes + 17 : random() % 70000 + 1;
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; i += 4) {
            const std::uint32_t word = random();
            // The last copy is clipped to the end of the string: for 6 bytes, the step at 0 copies
            // four and the step at 4 copies two.
            std::memcpy(bytes.data() + i, &word, std::min<std::size_t>(4, size - i));
        }
        ASSERT_TRUE(pipe.put(bytes));
        sent += bytes;
        if (piece % 10 == 0) {
            QElapsedTimer waited;
            waited.start();
            while (spool.size() < static_cast<std::int64_t>(sent.size()) && waited.elapsed() < 10000)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_EQ(spooled(spool), sent) << "after piece " << piece;
            EXPECT_FALSE(spool.ended());
        }
    }
    EXPECT_EQ(finishedSignals, 0);
    pipe.closeWriter();
    ASSERT_TRUE(waitForEnd(spool, finishedSignals));
    EXPECT_EQ(spool.size(), static_cast<std::int64_t>(sent.size()));
    EXPECT_TRUE(spool.failure().empty()) << spool.failure();
    EXPECT_TRUE(spooled(spool) == sent);
}

TEST(InputSpool, HasNoNameAndIsGoneWhenDestroyed)
{
    TestFolder folder;
    const std::string spoolFolder = folder.path("runtime");
    ::mkdir(spoolFolder.c_str(), 0700);
    // Needed for the last put: with the default handler, writing into a pipe without a reader
    // would kill the test process.
    NoSigpipe noSigpipe;
    Pipe pipe;
    platform::FileIdentity identity;
    {
        InputSpool spool(pipe.read, {spoolFolder});
        ASSERT_TRUE(pipe.put("line one\nline two\n"));
        // Both lines have 9 bytes with their line feed, 18 together.
        while (spool.size() < 18)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const platform::FileStatus status = platform::statPath(spool.path());
        ASSERT_TRUE(status.isFile);
        // Noted while the spool lives, since its path cannot be relied on after the scope ends;
        // openHere looks for this identity then.
        identity = status.identity;
        struct stat st {};
        ASSERT_EQ(::stat(spool.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_nlink, 0u) << "the spool has a name";
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_TRUE(entries(spoolFolder).empty());
        // The writer is still there: destroying the spool must not wait for it.
    }
    EXPECT_FALSE(openHere(identity)) << "a descriptor still holds the spool";
    EXPECT_TRUE(entries(spoolFolder).empty());
    // The reader is gone: the writer learns so instead of blocking once the pipe is full.
    EXPECT_FALSE(pipe.put("line three\n"));
    EXPECT_EQ(errno, EPIPE);
}

TEST(InputSpool, TakesTheNextFolderAndNamesAllWhenNoneWill)
{
    TestFolder folder;
    const std::string missing = folder.path("no-such-folder");
    {
        Pipe pipe;
        // The missing folder comes first, so construction succeeds only by going on to the second.
        InputSpool spool(pipe.read, {missing, folder.path("")});
        ASSERT_TRUE(pipe.put("x"));
        pipe.closeWriter();
        while (!spool.ended())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(spooled(spool), "x");
    }
    Pipe pipe;
    NoSigpipe noSigpipe;
    try {
        InputSpool spool(pipe.read, {missing, missing + "2"});
        FAIL() << "a spool was made in a missing folder";
    } catch (const platform::PlatformError& e) {
        const std::string what = e.what();
        // The colon right after the name keeps this from matching the entry of the second folder,
        // which has a "2" there.
        EXPECT_NE(what.find(missing + ": No such file or directory"), std::string::npos) << what;
        EXPECT_NE(what.find(missing + "2: No such file or directory"), std::string::npos) << what;
    }
    // The input was taken over all the same, and closed: its writer is not left blocking.
    EXPECT_FALSE(pipe.put("y"));
}

TEST(InputSpool, ASpoolThatCannotGrowStopsWithTheReasonAndKeepsWhatItHolds)
{
    TestFolder folder;
    NoSigpipe noSigpipe;
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which kills the process by default. Ignored, it
    // lets the write fail with EFBIG, the "File too large" expected below.
    const auto previousXfsz = std::signal(SIGXFSZ, SIG_IGN);
    rlimit before {};
    ::getrlimit(RLIMIT_FSIZE, &before);
    rlimit limited = before;
    // Only the soft limit is lowered; an unprivileged process could not raise the hard one again.
    limited.rlim_cur = 100000;
    ::setrlimit(RLIMIT_FSIZE, &limited);

    Pipe pipe;
    InputSpool spool(pipe.read, {folder.path("")});
    int finishedSignals = 0;
    QObject::connect(&spool, &InputSpool::finished, [&] { ++finishedSignals; });
    const std::string sent(300000, 'a');
    pipe.put(sent); // fails part way once the spool stops reading
    // The result is kept and asserted only after the limit and the handler are restored: a failing
    // ASSERT leaves the test at once, and the limit would then hold for later tests in this
    // process.
    const bool ended = waitForEnd(spool, finishedSignals);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousXfsz);

    ASSERT_TRUE(ended);
    EXPECT_EQ(spool.failure(), "Cannot keep standard input in " + folder.path("") + ": File too large");
    EXPECT_EQ(spool.size(), 100000);
    // The limit falls inside the data: the first 100000 of the 300000 bytes stay readable, the
    // rest is never stored.
    EXPECT_EQ(spooled(spool), sent.substr(0, 100000));
    EXPECT_FALSE(pipe.put("more"));
}

TEST(InputSpool, FoldersAreTheRuntimeFolderThenTheTemporaryOne)
{
    TestFolder folder;
    const std::string tmp = folder.path("tmp");
    ::mkdir(tmp.c_str(), 0700);
    // A null QByteArray means the variable was not set, an empty one that it was set to nothing;
    // the restore at the end tells the two apart by isNull.
    const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray tmpBefore = qgetenv("TMPDIR");
    qputenv("XDG_RUNTIME_DIR", "/run/user/4242");
    qputenv("TMPDIR", QByteArray::fromStdString(tmp));
    EXPECT_EQ(InputSpool::spoolFolders(), (std::vector<std::string>{"/run/user/4242", tmp}));
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(InputSpool::spoolFolders(), std::vector<std::string>{tmp});
    // A runtime folder that is not an absolute path counts as not set.
    qputenv("XDG_RUNTIME_DIR", "relative/ignored");
    EXPECT_EQ(InputSpool::spoolFolders(), std::vector<std::string>{tmp});
    // A TMPDIR naming a folder that does not exist gives way to /tmp.
    qputenv("TMPDIR", QByteArray::fromStdString(tmp + "/missing"));
    EXPECT_EQ(InputSpool::spoolFolders(), std::vector<std::string>{"/tmp"});
    runtimeBefore.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", runtimeBefore);
    tmpBefore.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", tmpBefore);
}

} // namespace
