// Appended bytes and compressed logs listed on the worker, in pieces spliced into the list:
// the list stands exactly as one listing of the same bytes at once leaves it, whatever the
// pieces, and what happens meanwhile (Clear, a new listing, an end, a read error, a rotation)
// leaves it and ReadPos as it would before or after the listing.
#include "ListingText.h"
#include "SearchReference.h"
#include "TestFiles.h"
#include "follow/DisplayStep.h"
#include "lines/PieceListing.h"
#include "platform/FileAccess.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <zlib.h>

namespace {

using platform::Encoding;

// Holds every worker listing after each piece until opened (or cancelled).
struct Gate {
    Gate()
    {
        lines::PieceListing::setPace([this](const std::atomic<bool>& cancelled) {
            if (opened.load() || cancelled.load())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return true;
        });
    }
    ~Gate() { lines::PieceListing::setPace({}); }
    void open() { opened.store(true); }
    std::atomic<bool> opened{false};
};

struct PieceSize {
    explicit PieceSize(std::size_t bytes) { lines::PieceListing::setPieceBytes(bytes); }
    ~PieceSize() { lines::PieceListing::setPieceBytes(lines::PieceListing::kPieceBytes); }
};

// Log-like bytes: words, multibyte UTF-8, LF / CR LF / lone CR, NUL, invalid bytes, and now and
// then a line longer than a checkpoint's stretch.
std::string logBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    static const char* const parts[] = {"word ", "caf\xC3\xA9 ", "\r\n", "\n", "\r", "\xC3",
                                        "\xFF\xFE", "2026-12-18 12:00:00 INFO ", "\xE2\x82\xAC"};
    std::string bytes;
    while (bytes.size() < size) {
        const unsigned pick = random() % 40;
        if (pick == 0)
            bytes += std::string(40000 + random() % 30000, 'L');
        else if (pick == 1)
            bytes += '\0';
        else
            bytes += parts[pick % 9];
    }
    bytes.resize(size);
    return bytes;
}

std::string gzip(const std::string& data)
{
    z_stream s{};
    deflateInit2(&s, 1, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&s, static_cast<uLong>(data.size())) + 64, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// The slow reference: the whole file listed at once, on this thread.
void listAtOnce(follow::Listing& list, const std::string& path, Encoding encoding, std::int64_t to = -1)
{
    list.setSyncBytes(INT64_MAX);
    const platform::ReadOnlyFile file(path);
    list.appendFrom(file, 0, to < 0 ? file.size() : to, encoding);
}

// Everything a reader of the list can tell apart, compared line by line.
void expectSame(follow::Listing& listed, follow::Listing& reference)
{
    ASSERT_EQ(listed.lineCount(), reference.lineCount());
    EXPECT_EQ(listed.lines().end(), reference.lines().end());
    EXPECT_EQ(listed.lines().index().checkpointCount(), reference.lines().index().checkpointCount());
    EXPECT_EQ(listed.lines().index().lastLineOpen(), reference.lines().index().lastLineOpen());
    EXPECT_EQ(listed.lines().keptBytes(), reference.lines().keptBytes());
    for (std::int64_t i = 0; i < reference.lineCount(); ++i) {
        ASSERT_EQ(listed.lineStartOffset(i), reference.lineStartOffset(i)) << "line " << i;
        ASSERT_EQ(listed.lineText(i, 1 << 20).text, reference.lineText(i, 1 << 20).text) << "line " << i;
    }
    // Whole blocks are compared by their digests: the pieces' digests are the listing's.
    auto& mine = const_cast<lines::FileLines&>(listed.lines());
    auto& theirs = const_cast<lines::FileLines&>(reference.lines());
    EXPECT_TRUE(mine.sameBytes(theirs, mine.first(), mine.end()));
}

} // namespace

// A big append (and a whole log) listed on the worker in pieces of any size, after a first
// part listed at once, leaves the list as one listing of the whole file at once does; so does
// a file truncated after it, read from the bytes the list keeps.
TEST(WorkerListing, PiecesOfAnySizeListAsOneListingAtOnce)
{
    const std::string bytes = logBytes(3 * 1024 * 1024 + 4321, 7);
    const std::size_t pieces[] = {1, 777, 64 * 1024 - 1, 64 * 1024, 1024 * 1024 + 3, lines::PieceListing::kPieceBytes};
    const std::int64_t firstParts[] = {0, 1, 65537, 1000001};
    for (const Encoding encoding : {Encoding::Utf8, Encoding::Utf16Le}) {
        for (std::size_t i = 0; i < std::size(pieces); ++i) {
            if (pieces[i] == 1 && encoding == Encoding::Utf16Le)
                continue; // one byte a read: as slow as it is thorough, once is enough
            const std::int64_t firstPart = firstParts[i % std::size(firstParts)];
            SCOPED_TRACE(testing::Message() << "piece " << pieces[i] << ", first part " << firstPart
                                            << ", encoding " << static_cast<int>(encoding));
            TestFolder folder;
            const std::string path = folder.write("app.log", pieces[i] == 1 ? bytes.substr(0, 200000) : bytes);
            follow::Listing reference;
            listAtOnce(reference, path, encoding);

            const PieceSize size(pieces[i]);
            follow::Listing listed;
            const platform::ReadOnlyFile file(path);
            if (firstPart > 0)
                listAtOnce(listed, path, encoding, firstPart);
            listed.setSyncBytes(0);
            int appended = 0;
            QObject::connect(&listed, &follow::Listing::appended, [&] { ++appended; });
            std::int64_t told = -1;
            EXPECT_EQ(listed.appendFrom(file, listed.lines().end(), file.size(), encoding, nullptr,
                                        [&](std::int64_t end, bool failed) { told = failed ? -2 : end; }),
                      follow::Listing::kOnWorker);
            EXPECT_TRUE(listed.isListing());
            ASSERT_TRUE(runUntil([&] { return !listed.isListing(); }));
            EXPECT_EQ(told, file.size());
            EXPECT_EQ(appended, 1); // once, at the end, as a listing at once tells it
            expectSame(listed, reference);

            folder.write("app.log", ""); // truncated: both read what they keep
            EXPECT_EQ(shownLines(listed), shownLines(reference));
        }
    }
}

// A compressed log is listed on the worker from its own decoder: exactly the text's lines, and
// ReadPos at the text's end once they are taken in.
TEST(WorkerListing, ACompressedLogIsListedOnTheWorker)
{
    TestFolder folder;
    const std::string text = logBytes(2 * 1024 * 1024 + 17, 11);
    const std::string plain = folder.write("plain.log", text);
    const std::string path = folder.write("app.log.1", gzip(text));
    const PieceSize size(300 * 1000);
    follow::ReadState state;
    follow::Listing list;
    follow::printFileStrings(path, state, list, Encoding::Utf8);
    EXPECT_TRUE(list.isListing());
    EXPECT_EQ(state.ReadPos, 0);
    ASSERT_TRUE(runUntil([&] { return !list.isListing(); }));
    EXPECT_EQ(state.ReadPos, static_cast<std::int64_t>(text.size()));
    follow::Listing reference;
    listAtOnce(reference, plain, Encoding::Utf8);
    EXPECT_EQ(shownLines(list), shownLines(reference));
    follow::printFileStrings(path, state, list, Encoding::Utf8); // nothing more
    EXPECT_FALSE(list.isListing());
    EXPECT_EQ(list.lineCount(), reference.lineCount());
}

// What comes while a listing runs on the worker: a Clear acts after it (ReadPos at its end); a
// listing from the start, or of another file, takes over (the first one is never told of);
// one that would follow it waits; cancelling it moves nothing.
TEST(WorkerListing, ClearNewListingsAndEndsMeanwhile)
{
    TestFolder folder;
    const std::string bytes = logBytes(3 * 1024 * 1024, 3);
    const std::string path = folder.write("app.log", bytes);
    const std::string other = folder.write("other.log", "other 1\nother 2\n");
    const auto size = static_cast<std::int64_t>(bytes.size());
    {
        Gate gate;
        follow::ReadState state;
        follow::Listing list;
        follow::printFileStrings(path, state, list, Encoding::Ansi);
        ASSERT_TRUE(runUntil([&] { return list.lineCount() > 0; }));
        // A step meanwhile waits for the listing running.
        folder.append("app.log", "after\n");
        follow::printFileStrings(path, state, list, Encoding::Ansi);
        EXPECT_TRUE(list.isListing());
        EXPECT_EQ(state.ReadPos, 0);
        list.Clear();
        EXPECT_TRUE(list.clearPending());
        gate.open();
        ASSERT_TRUE(runUntil([&] { return !list.isListing(); }));
        EXPECT_EQ(list.lineCount(), 0);
        EXPECT_EQ(state.ReadPos, size);
        follow::printFileStrings(path, state, list, Encoding::Ansi);
        EXPECT_EQ(shownLines(list), QStringList({"after"}));
    }
    for (const bool cancel : {false, true}) {
        Gate gate;
        follow::ReadState state;
        follow::Listing list;
        follow::printFileStrings(path, state, list, Encoding::Ansi);
        ASSERT_TRUE(runUntil([&] { return list.lineCount() > 0; }));
        if (cancel) {
            list.cancelListing();
            EXPECT_FALSE(list.isListing());
            EXPECT_EQ(state.ReadPos, 0);
            continue;
        }
        follow::ReadState otherState; // Open: another file, from its start
        follow::printFileStrings(other, otherState, list, Encoding::Ansi);
        EXPECT_FALSE(list.isListing());
        EXPECT_EQ(shownLines(list), QStringList({"other 1", "other 2"}));
        gate.open();
        QCoreApplication::processEvents(); // what the ended listing may have posted is dropped
        EXPECT_EQ(shownLines(list), QStringList({"other 1", "other 2"}));
        EXPECT_EQ(state.ReadPos, 0);
    }
}

// A read error on the worker ends the listing: what was read stays, ReadPos stands at it, the
// failure is told once; once reads succeed the next step lists the rest.
TEST(WorkerListing, AReadErrorKeepsWhatWasReadAndTheNextStepGoesOn)
{
    TestFolder folder;
    const std::string bytes = logBytes(5 * 1024 * 1024, 5);
    const std::string path = folder.write("app.log", bytes);
    constexpr std::int64_t kFailsAt = 3 * 1024 * 1024;
    platform::setReadFault([](const std::string&, std::int64_t offset) { return offset >= kFailsAt ? EIO : 0; });
    follow::ReadState state;
    follow::Listing list;
    QStringList failed;
    int stepFailed = 0;
    QObject::connect(&list, &follow::Listing::failed, [&](const QString& text) { failed << text; });
    QObject::connect(&list, &follow::Listing::appendFailed, [&] { ++stepFailed; });
    follow::printFileStrings(path, state, list, Encoding::Ansi);
    ASSERT_TRUE(runUntil([&] { return !list.isListing(); }));
    platform::setReadFault({});
    EXPECT_EQ(state.ReadPos, kFailsAt);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].contains("Input/output error"));
    EXPECT_EQ(stepFailed, 1);
    follow::Listing upToError;
    listAtOnce(upToError, path, Encoding::Ansi, kFailsAt);
    expectSame(list, upToError);

    follow::printFileStrings(path, state, list, Encoding::Ansi);
    ASSERT_TRUE(runUntil([&] { return !list.isListing(); }));
    EXPECT_EQ(state.ReadPos, static_cast<std::int64_t>(bytes.size()));
    follow::Listing whole;
    listAtOnce(whole, path, Encoding::Ansi);
    expectSame(list, whole);
    EXPECT_EQ(failed.size(), 1);
}

// A log rotated while it is listed on the worker: the worker reads on in the file it began
// (its own handle), and the next step lists the new file from its first byte.
TEST(WorkerListing, RotationWhileListingListsTheOldFileThenTheNewOne)
{
    TestFolder folder;
    const std::string bytes = logBytes(3 * 1024 * 1024, 9);
    const std::string path = folder.write("app.log", bytes);
    Gate gate;
    follow::ReadState state;
    follow::Listing list;
    follow::printFileStrings(path, state, list, Encoding::Ansi);
    ASSERT_TRUE(runUntil([&] { return list.lineCount() > 0; }));
    ASSERT_EQ(std::rename(path.c_str(), folder.path("app.log.1").c_str()), 0);
    folder.write("app.log", "new 1\n");
    gate.open();
    ASSERT_TRUE(runUntil([&] { return !list.isListing(); }));
    EXPECT_EQ(state.ReadPos, static_cast<std::int64_t>(bytes.size()));
    follow::Listing old;
    listAtOnce(old, folder.path("app.log.1"), Encoding::Ansi);
    expectSame(list, old);
    follow::printFileStrings(path, state, list, Encoding::Ansi);
    ASSERT_TRUE(runUntil([&] { return !list.isListing(); }));
    EXPECT_EQ(shownLines(list), QStringList({"new 1"}));
}
