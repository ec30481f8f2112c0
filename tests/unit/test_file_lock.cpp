#include "platform/FileLock.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "TestFiles.h"

namespace {

// Whether someone holds the lock on the file at path now (tried through a descriptor of our own).
bool lockedByOthers(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

TEST(FileLock, MakesTheFileAndHoldsItUntilItGoes)
{
    TestFolder folder;
    const std::string path = folder.path("Skarvel.prefs");
    {
        const platform::FileLock lock = platform::lockFile(path);
        EXPECT_TRUE(lock.held());
        EXPECT_TRUE(lockedByOthers(path));
        EXPECT_EQ(TestFolder::read(path), "");
    }
    EXPECT_FALSE(lockedByOthers(path));
}

TEST(FileLock, AFileReplacedWhileWaitingIsLockedInItsPlace)
{
    TestFolder folder;
    const std::string path = folder.write("Skarvel.prefs", "old\n");
    std::optional<platform::FileLock> holder(platform::lockFile(path));
    ASSERT_TRUE(holder->held());
    std::promise<void> started;
    std::future<platform::FileLock> waiter = std::async(std::launch::async, [&] {
        started.set_value();
        return platform::lockFile(path);
    });
    started.get_future().wait();
    // Give the waiter time to open the old file and wait on it; it must end up on the new one
    // whether or not it got that far.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string replacement = folder.write("Skarvel.prefs.new", "new\n");
    ASSERT_EQ(std::rename(replacement.c_str(), path.c_str()), 0);
    holder.reset();

    const platform::FileLock lock = waiter.get();
    EXPECT_TRUE(lock.held());
    EXPECT_TRUE(lockedByOthers(path));
}

} // namespace
