/*
 * Checks when a KeptOpenFile goes on using the file it has open and when it lets go. Each test
 * looks at a path with current(), changes something, and looks again, comparing the returned
 * pointer, the status or the contents. A fault hook that refuses opens tells a reused file from
 * one opened anew.
 */
#include "TestFiles.h"
#include "platform/KeptOpenFile.h"
#include "platform/PlatformError.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

std::string readAll(const platform::ReadOnlyFile& file)
{
    std::string bytes(static_cast<std::size_t>(file.size()), '\0');
    bytes.resize(file.readAt(0, bytes.data(), bytes.size()));
    return bytes;
}

// Opens after the first look fail, so a look that opened again would throw.
struct OpensRefused {
    explicit OpensRefused(const std::string& path)
    {
        // The hook returns the errno an open is to fail with, 0 letting it through. It holds its
        // own copy of the path and leaves other files alone.
        platform::setOpenFault([path](const std::string& p) { return p == path ? EACCES : 0; });
    }
    // The hook is global, so it has to go before another test opens files.
    ~OpensRefused() { platform::setOpenFault({}); }
};

TEST(KeptOpenFile, KeepsTheFileWhileThePathNamesItAndSeesItGrow)
{
    TestFolder folder;
    const std::string log = folder.write("app.log", "one\n");
    platform::KeptOpenFile kept;
    platform::FileStatus status;
    const platform::ReadOnlyFile* first = kept.current(log, &status);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(status.size, 4);

    folder.append("app.log", "two\n");
    // Must come after the first look, which needs a real open.
    const OpensRefused refused(log);
    const platform::ReadOnlyFile* again = kept.current(log, &status);
    EXPECT_EQ(again, first);
    // The status is taken afresh at each look: 4 bytes before, 8 with the second line.
    EXPECT_EQ(status.size, 8);
    EXPECT_EQ(readAll(*again), "one\ntwo\n");
}

struct Replacement {
    const char* name;
    // Runs between the two looks, while the old file is still held open.
    std::function<void(const TestFolder&, const std::string& log)> replace;
    const char* nowThere; // nullptr: no regular file at the path any more
};

class KeptOpenFileReplaced : public ::testing::TestWithParam<Replacement> {};

TEST_P(KeptOpenFileReplaced, LetsGoAndTakesWhatThePathNamesNow)
{
    TestFolder folder;
    const std::string log = folder.write("app.log", "old contents\n");
    platform::KeptOpenFile kept;
    platform::FileStatus before;
    ASSERT_NE(kept.current(log, &before), nullptr);

    GetParam().replace(folder, log);
    platform::FileStatus after;
    const platform::ReadOnlyFile* now = kept.current(log, &after);
    if (!GetParam().nowThere) {
        EXPECT_EQ(now, nullptr);
        EXPECT_FALSE(kept.holds());
        // Nothing is left to compare when the path names no regular file.
        return;
    }
    ASSERT_NE(now, nullptr);
    // The identities are sure to differ only because the old file is still open during the
    // replacement: its inode cannot be given to the new file, even after a remove.
    EXPECT_NE(after.identity, before.identity);
    EXPECT_EQ(readAll(*now), GetParam().nowThere);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeptOpenFileReplaced,
    ::testing::Values(
        Replacement{"rotated",
                    [](const TestFolder& f, const std::string& log) {
                        // The old file lives on under its new name, so only comparing it with what
                        // the path names now shows the change.
                        std::rename(log.c_str(), f.path("app.log.1").c_str());
                        f.write("app.log", "new\n");
                    },
                    "new\n"},
        Replacement{"recreated",
                    [](const TestFolder& f, const std::string& log) {
                        std::remove(log.c_str());
                        f.write("app.log", "again\n");
                    },
                    "again\n"},
        Replacement{"deleted", [](const TestFolder&, const std::string& log) { std::remove(log.c_str()); }, nullptr},
        Replacement{"folder",
                    [](const TestFolder&, const std::string& log) {
                        std::remove(log.c_str());
                        ::mkdir(log.c_str(), 0700);
                    },
                    nullptr}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(KeptOpenFile, AnotherPathOrAReleaseOpensAnew)
{
    TestFolder folder;
    const std::string a = folder.write("a.log", "a\n");
    const std::string b = folder.write("b.log", "bb\n");
    platform::KeptOpenFile kept;
    platform::FileStatus status;
    ASSERT_NE(kept.current(a, &status), nullptr);
    const platform::ReadOnlyFile* other = kept.current(b, &status);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(readAll(*other), "bb\n");

    kept.release();
    EXPECT_FALSE(kept.holds());
    // The path is the one last held, so without the release this look would succeed without an
    // open; the exception proves that one was tried.
    const OpensRefused refused(b);
    EXPECT_THROW(kept.current(b, &status), platform::PlatformError);
}

} // namespace
