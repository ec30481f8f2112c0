#include "SearchReference.h"
#include "TestFiles.h"
#include "follow/DisplayStep.h"
#include "lines/BlockDigests.h"
#include "lines/FileLines.h"
#include "search/FileSearch.h"
#include "platform/FileAccess.h"
#include "platform/PlatformError.h"
#include "textlist/LineText.h"
#include "ListingText.h"
#include "follow/ListingRows.h"
#include "textlist/LogView.h"
#include "textlist/RowsText.h"

#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

using platform::Encoding;

// Lines of varied length, about 200 KB: several digest blocks, lines across block boundaries.
std::string numberedLog(const char* word, int lines)
{
    std::string out;
    for (int i = 0; i < lines; ++i)
        out += std::string(word) + " " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), '.') + "\n";
    return out;
}

QStringList splitLines(const std::string& bytes)
{
    QStringList out = QString::fromStdString(bytes).split('\n');
    out.removeLast();
    return out;
}

// What happens to a listed log behind the list's back.
struct Change {
    const char* name;
    std::function<void(TestFolder&, const std::string& path)> apply;
    bool bytesGone; // whether the list must find listed bytes gone
};

class ListedLinesStayTrue : public ::testing::TestWithParam<Change> {};

// Every line shows exactly the bytes listed for it, or the gone mark: never other bytes, never
// a blank. Copy gives the same.
TEST_P(ListedLinesStayTrue, AfterTheFileChanges)
{
    TestFolder folder;
    const std::string original = numberedLog("listed", 4000);
    const std::string path = folder.write("app.log", original);
    follow::Listing list;
    {
        const platform::ReadOnlyFile file(path);
        list.appendFrom(file, 0, file.size(), Encoding::Ansi);
    }
    GetParam().apply(folder, path);

    const QStringList expected = splitLines(original);
    ASSERT_EQ(list.lineCount(), expected.size());
    int gone = 0;
    QStringList shown;
    for (std::int64_t i = 0; i < list.lineCount(); ++i) {
        const QString text = shownLine(list, i);
        shown << text;
        if (text == textlist::goneLineMark())
            ++gone;
        else
            ASSERT_EQ(text, expected[static_cast<int>(i)]) << "line " << i;
    }
    EXPECT_EQ(list.bytesGone(), GetParam().bytesGone);
    EXPECT_EQ(gone, 0); // all of it is among the last listed bytes, which the list keeps
    // What a list copies of them.
    follow::ListingRows rows(&list);
    textlist::TextSelection all;
    all.selectAll(rows.rowCount());
    EXPECT_EQ(textlist::selectedText(rows, all, terminal::Escapes::Hidden, textlist::LogView::kCopyLimitBytes),
              shown.join('\n'));
}

void rewriteInPlace(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "r+b"); // same file, same inode
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ListedLinesStayTrue,
    ::testing::Values(
        Change{"RenamedAndRecreated",
               [](TestFolder& f, const std::string& p) {
                   std::rename(p.c_str(), f.path("app.log.1").c_str());
                   f.write("app.log", "new\n");
               },
               false},
        Change{"Deleted", [](TestFolder&, const std::string& p) { ::unlink(p.c_str()); }, false},
        Change{"AppendedTo", [](TestFolder& f, const std::string&) { f.append("app.log", "more\n"); }, false},
        Change{"RewrittenWithTheSameBytes",
               [](TestFolder&, const std::string& p) { rewriteInPlace(p, numberedLog("listed", 4000)); }, false},
        Change{"RewrittenInPlaceWithOtherBytes",
               [](TestFolder&, const std::string& p) { rewriteInPlace(p, numberedLog("OTHER!", 4000)); }, true},
        Change{"TruncatedToNew",
               [](TestFolder& f, const std::string&) { f.write("app.log", "new\n"); }, true},
        Change{"TruncatedToHalf",
               [](TestFolder&, const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 100000), 0); }, true},
        Change{"OneByteChangedInTheMiddle",
               [](TestFolder&, const std::string& p) {
                   FILE* f = std::fopen(p.c_str(), "r+b");
                   std::fseek(f, 150000, SEEK_SET);
                   std::fputc('#', f);
                   std::fclose(f);
               },
               true}),
    [](const ::testing::TestParamInfo<Change>& row) { return std::string(row.param.name); });

TEST(BlockDigests, PiecesAndHolesDigestAsTheWholeBlock)
{
    // A stretch that starts inside a block, listed in odd pieces with a hole, against the same
    // bytes digested block by block as a reader sees them.
    std::string file(5 * lines::BlockDigests::kBlockSize + 123, '\0');
    for (std::size_t i = 0; i < file.size(); ++i)
        if (i < 69544 || i >= 250001)
            file[i] = static_cast<char>('a' + i % 23);
    const std::int64_t first = 1000;
    lines::BlockDigests pieces;
    pieces.reset(first);
    std::int64_t at = first;
    for (std::int64_t piece : {1, 7, 65536, 3000}) {
        pieces.append(file.data() + at, static_cast<std::size_t>(piece));
        at += piece;
    }
    pieces.appendZeros(250001 - at);
    at = 250001;
    pieces.append(file.data() + at, file.size() - static_cast<std::size_t>(at));

    for (std::int64_t block = 0; block <= 5; ++block) {
        const std::size_t start = static_cast<std::size_t>(block) * lines::BlockDigests::kBlockSize;
        const std::string bytes = file.substr(start, lines::BlockDigests::kBlockSize);
        EXPECT_TRUE(pieces.matches(block, bytes.data(), bytes.size())) << "block " << block;
        std::string changed = bytes;
        changed[changed.size() - 1] ^= 1;
        EXPECT_FALSE(pieces.matches(block, changed.data(), changed.size())) << "block " << block;
        EXPECT_FALSE(pieces.matches(block, bytes.data(), bytes.size() - 1)) << "block " << block;
    }
}

// One display step after another, as the window runs them.
class StepsOverAChangingFile : public ::testing::Test {
protected:
    void step() { follow::printFileStrings(path, state, list, Encoding::Ansi); }
    QStringList lines() { return shownLines(list); }
    void TearDown() override { platform::setReadFault({}); }

    TestFolder folder;
    std::string path = folder.path("app.log");
    follow::ReadState state;
    follow::Listing list;
};

TEST_F(StepsOverAChangingFile, RewriteKeepingALongBannerAndGrowingIsListedAgain)
{
    // The first 4 KiB stay the same and the file grows: only the bytes where the list ends
    // show that the file is another one now.
    const std::string banner = std::string(5000, '=') + "\n";
    folder.write("app.log", banner + numberedLog("first run", 300));
    step();
    const std::string rewritten = banner + numberedLog("second run", 900);
    folder.write("app.log", rewritten);
    step();
    EXPECT_EQ(lines(), splitLines(rewritten));
    EXPECT_EQ(state.ReadPos, static_cast<std::int64_t>(rewritten.size()));
}

TEST_F(StepsOverAChangingFile, BytesFoundGoneWhilePaintingAreListedAgainByTheNextStep)
{
    const std::string before = numberedLog("before", 4000);
    folder.write("app.log", before);
    step();
    const std::string after = numberedLog("AFTER!", 4000) + "grown\n";
    rewriteInPlace(path, after);
    shownLine(list, 10); // a read of an early block finds it changed
    ASSERT_TRUE(list.bytesGone());
    step();
    EXPECT_EQ(lines(), splitLines(after));
    EXPECT_FALSE(list.bytesGone());
}

TEST_F(StepsOverAChangingFile, ReadErrorKeepsWhatWasReadAndFollowingResumes)
{
    // 3 MB: the listing reads 1 MiB blocks, and the second one fails; listed here at once (the
    // error thrown to the step), or on the worker (the error told by failed(), once).
    const std::string log = numberedLog("row", 30000);
    for (const bool onWorker : {false, true}) {
        SCOPED_TRACE(onWorker ? "on the worker" : "at once");
        follow::ReadState read;
        follow::Listing listing;
        listing.setSyncBytes(onWorker ? 0 : INT64_MAX);
        int failedCount = 0;
        QObject::connect(&listing, &follow::Listing::failed, [&] { ++failedCount; });
        const auto stepOnce = [&] {
            follow::printFileStrings(path, read, listing, Encoding::Ansi);
            return runUntil([&] { return !listing.isListing(); });
        };
        folder.write("app.log", log);
        platform::setReadFault([](const std::string&, std::int64_t offset) { return offset >= (1 << 20) ? EIO : 0; });
        if (onWorker)
            EXPECT_TRUE(stepOnce());
        else
            EXPECT_THROW(stepOnce(), platform::PlatformError);
        EXPECT_FALSE(listing.isListing());
        EXPECT_EQ(read.ReadPos, 1 << 20);
        EXPECT_EQ(failedCount, onWorker ? 1 : 0);
        const std::int64_t listed = listing.lineCount();
        EXPECT_GT(listed, 0);

        if (onWorker) // still failing: nothing moves, nothing twice
            EXPECT_TRUE(stepOnce());
        else
            EXPECT_THROW(stepOnce(), platform::PlatformError);
        EXPECT_EQ(read.ReadPos, 1 << 20);
        EXPECT_EQ(listing.lineCount(), listed);
        EXPECT_EQ(failedCount, onWorker ? 1 : 0);

        platform::setReadFault({});
        EXPECT_TRUE(stepOnce());
        EXPECT_EQ(shownLines(listing), splitLines(log));
        EXPECT_EQ(read.ReadPos, static_cast<std::int64_t>(log.size()));
    }
}

// --- what the user saw stays on a rotation -------------------------------------------------------

// A log listed whole, with a bound on the listed bytes kept in memory.
struct KeptListing {
    TestFolder folder;
    std::string original = numberedLog("listed", 4000);
    std::string path = folder.write("svc.log", original);
    lines::FileLines lines;

    explicit KeptListing(std::size_t kept)
    {
        lines.setKeptBytes(kept);
        const platform::ReadOnlyFile file(path);
        std::int64_t reached = 0;
        lines.append(file, 0, file.size(), Encoding::Ansi, reached);
    }
    QStringList shown()
    {
        QStringList out;
        for (std::int64_t i = 0; i < lines.lineCount(); ++i) {
            const lines::ListedLine line = lines.lineText(i, 1 << 20);
            out << (line.gone ? textlist::goneLineMark() : line.text);
        }
        return out;
    }
    // The lines a search over the list finds.
    std::vector<std::int64_t> search(const QString& text)
    {
        search::FileSearch s({text, true, false}, lines.snapshot(), {{0, 0, lines.end()}});
        std::vector<std::int64_t> found;
        std::atomic<bool> cancel{false};
        EXPECT_TRUE(s.run(cancel, [&](search::FileSearch::Progress&& p) {
                         found.insert(found.end(), p.lines.begin(), p.lines.end());
                     }).complete);
        return found;
    }
};

TEST(RotatedLog, CopytruncateReadsTheListedLinesFromTheCopy)
{
    for (const char* copy : {"svc.log.1", "svc.log-20261216"}) {
        SCOPED_TRACE(copy);
        KeptListing l(0); // nothing kept: only the copy holds them
        l.folder.write(copy, l.original);
        ASSERT_EQ(::truncate(l.path.c_str(), 0), 0);
        // The first read starts the search for the copy on a thread of its own; the list does
        // not wait for it (it paints), and reads the copy once it is found.
        l.shown();
        ASSERT_TRUE(runUntil([&] { return !l.lines.listedBytes()->lookingForCopy(); }));
        EXPECT_EQ(l.shown(), splitLines(l.original));
        EXPECT_TRUE(l.lines.bytesGone()); // the log no longer holds them: the list says so
        EXPECT_EQ(l.lines.rotatedCopy(), l.folder.path(copy));
        EXPECT_EQ(l.search("listed 3999."), (std::vector<std::int64_t>{3999}));
    }
}

TEST(RotatedLog, PlainTruncationKeepsTheLastListedBytes)
{
    KeptListing l(128 * 1024);
    EXPECT_LE(l.lines.keptBytes(), 128u * 1024 + lines::BlockDigests::kBlockSize);
    ASSERT_EQ(::truncate(l.path.c_str(), 0), 0);
    const QStringList expected = splitLines(l.original);
    const QStringList shown = l.shown();
    ASSERT_EQ(shown.size(), expected.size());
    // The first lines are gone, the last 128 KiB or more stay, none is anything else.
    EXPECT_EQ(shown.front(), textlist::goneLineMark());
    std::int64_t keptFrom = shown.size();
    while (keptFrom > 0 && shown[keptFrom - 1] == expected[keptFrom - 1])
        --keptFrom;
    for (std::int64_t i = 0; i < keptFrom; ++i)
        EXPECT_EQ(shown[i], textlist::goneLineMark()) << "line " << i;
    std::int64_t keptBytes = 0;
    for (std::int64_t i = keptFrom; i < shown.size(); ++i)
        keptBytes += expected[i].size() + 1;
    EXPECT_GE(keptBytes, 128 * 1024 - 200);
    EXPECT_EQ(l.lines.rotatedCopy(), "");
    EXPECT_EQ(l.search("listed 0.").size(), 0u);
    EXPECT_EQ(l.search("listed 3999.").size(), 1u);
}

TEST(RotatedLog, ACopyWithOtherBytesIsNotUsed)
{
    KeptListing l(0);
    std::string changed = l.original;
    changed[10] = '#'; // in the first block
    l.folder.write("svc.log.1", changed);
    l.folder.write("svc.log.2.gz", l.original); // a compressed name: not read
    l.folder.write("other.log", l.original);    // another log's name
    ASSERT_EQ(::truncate(l.path.c_str(), 0), 0);
    for (const QString& line : l.shown())
        EXPECT_EQ(line, textlist::goneLineMark());
    EXPECT_EQ(l.lines.rotatedCopy(), "");
    EXPECT_EQ(l.search("listed").size(), 0u);
}

} // namespace
