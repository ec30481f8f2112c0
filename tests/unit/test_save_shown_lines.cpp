// Saving the shown lines: the file written against the listed bytes, line by line, for a table
// of logs, views and changes to the log; a cancelled or refused save leaves nothing behind.
#include "TestFiles.h"
#include "lines/FileLines.h"
#include "platform/FileAccess.h"
#include "platform/ReplacingFile.h"
#include "search/RowMap.h"
#include "search/ShownLinesWriter.h"
#include "search/ShownText.h"

#include <QDir>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using platform::Encoding;
using search::RowMap;
using search::Show;
using search::ShownLinesWriter;

// Each line with its line end, the last one as it is.
std::vector<std::string> splitKeepingEnds(const std::string& bytes)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from < bytes.size()) {
        const std::size_t lf = bytes.find('\n', from);
        const std::size_t to = lf == std::string::npos ? bytes.size() : lf + 1;
        out.push_back(bytes.substr(from, to - from));
        from = to;
    }
    return out;
}

std::string lineEndOf(const std::string& line)
{
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
        return "\r\n";
    return !line.empty() && line.back() == '\n' ? "\n" : "";
}

// Lines of varied length over several 64 KiB blocks and checkpoints, every seventh with "hit",
// a few far longer than the list shows, in the given encoding's bytes and line end.
std::string logText(const std::string& word, const std::string& end)
{
    std::string out;
    for (int i = 0; i < 3000; ++i) {
        out += word + " " + std::to_string(i) + (i % 7 == 0 ? " hit" : "") + std::string(static_cast<std::size_t>(i % 83), '.');
        if (i % 1000 == 500)
            out += std::string(40000, 'L'); // longer than a checkpoint's stretch and the shown part
        out += end;
    }
    return out;
}

std::vector<std::int64_t> hits(const std::vector<std::string>& raw)
{
    std::vector<std::int64_t> out;
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (raw[i].find("hit") != std::string::npos)
            out.push_back(static_cast<std::int64_t>(i));
    return out;
}

// The file a save of lines shown from a list should be: each line's listed bytes, or for a line
// the list shows as gone the mark with the line end of the shown line before it, else of the one
// after, else LF (none for the open last line).
std::string expectedSave(lines::FileLines& list, const std::vector<std::string>& raw, const std::vector<std::int64_t>& shown,
                         std::int64_t* goneCount)
{
    const std::string mark = search::goneLineMark().toStdString();
    std::vector<bool> gone(shown.size());
    for (std::size_t k = 0; k < shown.size(); ++k)
        gone[k] = list.lineText(shown[k], std::size_t{1} << 30).gone;
    std::string out;
    std::string lastEnd;
    *goneCount = 0;
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const std::string& line = raw[static_cast<std::size_t>(shown[k])];
        if (!gone[k]) {
            out += line;
            if (!lineEndOf(line).empty())
                lastEnd = lineEndOf(line);
            continue;
        }
        ++*goneCount;
        std::string end = lastEnd;
        for (std::size_t j = k + 1; end.empty() && j < shown.size(); ++j)
            if (!gone[j])
                end = lineEndOf(raw[static_cast<std::size_t>(shown[j])]);
        if (end.empty())
            end = "\n";
        out += mark + (lineEndOf(line).empty() && shown[k] + 1 == list.lineCount() ? "" : end);
    }
    return out;
}

struct SaveCase {
    const char* name;
    std::string word; // in the log's own bytes
    std::string end;
    Encoding encoding;
    std::string tail; // bytes after the last full line: an open last line, or none
    Show show;
    std::int64_t decided; // lines the filter has decided (-1: all)
    // What happens to the log after it is listed, with how many listed bytes the list keeps.
    std::function<void(const std::string& path)> change;
    std::size_t kept;
    bool someGone;
};

void PrintTo(const SaveCase& c, std::ostream* os)
{
    *os << c.name;
}

class SaveShownLines : public ::testing::TestWithParam<SaveCase> {};

void truncateTo(const std::string& path, off_t size)
{
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

void overwriteAt(const std::string& path, long offset, char c)
{
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_TRUE(f);
    std::fseek(f, offset, SEEK_SET);
    std::fputc(c, f);
    std::fclose(f);
}

} // namespace

// Every shown line is written as it was listed, or as the mark where the list shows it gone,
// whatever the size of the blocks read.
TEST_P(SaveShownLines, WritesTheListedBytesOfTheShownLines)
{
    const SaveCase& c = GetParam();
    TestFolder folder;
    const std::string original = logText(c.word, c.end) + c.tail;
    const std::string log = folder.write("app.log", original);
    lines::FileLines list;
    list.setKeptBytes(c.kept);
    {
        const platform::ReadOnlyFile file(log);
        std::int64_t reached = 0;
        list.append(file, 0, file.size(), c.encoding, reached);
    }
    if (c.change)
        c.change(log);
    const std::vector<std::string> raw = splitKeepingEnds(original);
    ASSERT_EQ(list.lineCount(), static_cast<std::int64_t>(raw.size()));

    RowMap rows(c.show);
    const std::int64_t decided = c.decided < 0 ? list.lineCount() : c.decided;
    std::vector<std::int64_t> matches;
    for (std::int64_t line : hits(raw))
        if (line < decided)
            matches.push_back(line);
    rows.add(matches, decided);
    std::vector<std::int64_t> shown;
    for (std::int64_t r = 0; r < rows.rowCount(list.lineCount()); ++r)
        shown.push_back(rows.lineAt(r));

    for (const std::size_t block : {std::size_t{100}, std::size_t{70000}, ShownLinesWriter::kBlock}) {
        SCOPED_TRACE(block);
        const std::string target = folder.path("saved.log");
        ShownLinesWriter writer({list.snapshot(0), rows, target, {}}, block);
        std::atomic<bool> cancel{false};
        int lastPercent = -1;
        const ShownLinesWriter::Outcome outcome = writer.run(cancel, [&](int percent) {
            EXPECT_GT(percent, lastPercent);
            lastPercent = percent;
        });
        ASSERT_TRUE(outcome.complete) << outcome.error.toStdString();
        EXPECT_EQ(lastPercent, 100);
        std::int64_t gone = 0;
        const std::string expected = expectedSave(list, raw, shown, &gone);
        const std::string saved = TestFolder::read(target);
        ASSERT_EQ(saved.size(), expected.size());
        EXPECT_TRUE(saved == expected); // byte for byte (not printed: it is long)
        EXPECT_EQ(outcome.lines, static_cast<std::int64_t>(shown.size()));
        EXPECT_EQ(outcome.goneLines, gone);
        EXPECT_EQ(gone > 0, c.someGone);
        if (c.show == Show::All && gone == 0) {
            EXPECT_TRUE(saved == original);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SaveShownLines,
    ::testing::Values(
        SaveCase{"AnsiLf", "line \xe9t\xe9", "\n", Encoding::Ansi, "", Show::All, -1, {}, 0, false},
        SaveCase{"Utf8CrLf", "line \xc3\xa9t\xc3\xa9 \xe2\x82\xac", "\r\n", Encoding::Utf8, "", Show::All, -1, {}, 0, false},
        SaveCase{"Utf8InvalidBytesAndNul", std::string("bad \xff\xc3 nul \0 end", 16), "\n", Encoding::Utf8, "", Show::All, -1, {}, 0, false},
        SaveCase{"LastLineWithoutEnd", "line", "\n", Encoding::Ansi, "open last line", Show::All, -1, {}, 0, false},
        SaveCase{"LastLineEndingInCr", "line", "\r\n", Encoding::Utf8, "half a line end\r", Show::All, -1, {}, 0, false},
        SaveCase{"OnlyMatching", "line", "\r\n", Encoding::Utf8, "", Show::Matching, -1, {}, 0, false},
        SaveCase{"OnlyMatchingUpToAnOpenLastLineThatMatches", "line", "\n", Encoding::Ansi, "last hit", Show::Matching, -1,
                 {}, 0, false},
        SaveCase{"AllButMatching", "line \xe9", "\n", Encoding::Ansi, "open", Show::NotMatching, -1, {}, 0, false},
        SaveCase{"AllButMatchingWhileTheFilterRuns", "line", "\n", Encoding::Ansi, "", Show::NotMatching, 1700, {}, 0,
                 false},
        // The first lines gone, the last ones kept in memory.
        SaveCase{"TruncatedLf", "line", "\n", Encoding::Ansi, "", Show::All, -1, [](const std::string& p) { truncateTo(p, 0); },
                 128 * 1024, true},
        SaveCase{"TruncatedCrLfFiltered", "line", "\r\n", Encoding::Utf8, "open", Show::Matching, -1,
                 [](const std::string& p) { truncateTo(p, 0); }, 128 * 1024, true},
        // The lines of one block in the middle gone, and the long line across it.
        SaveCase{"ByteChangedInTheMiddleCrLf", "line", "\r\n", Encoding::Utf8, "", Show::All, -1,
                 [](const std::string& p) { overwriteAt(p, 150000, '#'); }, 0, true},
        SaveCase{"ByteChangedInTheMiddleAllButMatching", "line", "\n", Encoding::Ansi, "", Show::NotMatching, -1,
                 [](const std::string& p) { overwriteAt(p, 70000, '#'); }, 0, true},
        // Every line gone: none has a line end to follow.
        SaveCase{"AllGone", "line", "\r\n", Encoding::Ansi, "open", Show::All, -1, [](const std::string& p) { truncateTo(p, 0); },
                 0, true}),
    [](const ::testing::TestParamInfo<SaveCase>& row) { return std::string(row.param.name); });

namespace {

// A listed log and a save of all its lines to a target in the same folder.
struct ListedLog {
    TestFolder folder;
    std::string original = logText("line", "\n");
    std::string path = folder.write("app.log", original);
    lines::FileLines list;

    ListedLog()
    {
        const platform::ReadOnlyFile file(path);
        std::int64_t reached = 0;
        list.append(file, 0, file.size(), Encoding::Ansi, reached);
    }
    search::SaveRequest request(const std::string& target, std::vector<search::RefusedFile> refused = {})
    {
        return {list.snapshot(0), RowMap(Show::All), target, std::move(refused)};
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const QString& n : QDir(QString::fromStdString(folder.path(""))).entryList(QDir::Files | QDir::Hidden))
            out.push_back(n.toStdString());
        return out;
    }
};

} // namespace

// Cancelled at any point, a save leaves no file and no temporary file, and a target that was
// there as it was.
TEST(SaveShownLinesCancel, LeavesNothingBehind)
{
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed);
        ListedLog l;
        const std::string target = l.folder.path("saved.log");
        if (existed)
            l.folder.write("saved.log", "kept\n");
        ShownLinesWriter writer(l.request(target), 1000);
        std::atomic<bool> cancel{false};
        int reports = 0;
        const ShownLinesWriter::Outcome outcome = writer.run(cancel, [&](int percent) {
            ++reports;
            if (percent >= 30)
                cancel = true;
        });
        EXPECT_FALSE(outcome.complete);
        EXPECT_TRUE(outcome.error.isEmpty());
        EXPECT_GT(reports, 1);
        EXPECT_EQ(l.names(), existed ? (std::vector<std::string>{"app.log", "saved.log"})
                                     : (std::vector<std::string>{"app.log"}));
        if (existed) {
            EXPECT_EQ(TestFolder::read(target), "kept\n");
        }
    }
}

// The open log is never written over: not by its path, nor by a hard or symbolic link to it,
// nor by what its name holds after a rotation; another file is.
TEST(SaveShownLinesRefuses, TheOpenLogByItsIdentity)
{
    ListedLog l;
    ASSERT_EQ(::link(l.path.c_str(), l.folder.path("hard.log").c_str()), 0);
    ASSERT_EQ(::symlink(l.path.c_str(), l.folder.path("soft.log").c_str()), 0);
    const std::vector<search::RefusedFile> refused{{l.list.identity(), "it is the open log"}};
    for (const char* name : {"app.log", "hard.log", "soft.log"}) {
        SCOPED_TRACE(name);
        ShownLinesWriter writer(l.request(l.folder.path(name), refused));
        std::atomic<bool> cancel{false};
        const ShownLinesWriter::Outcome outcome = writer.run(cancel, [](int) {});
        EXPECT_FALSE(outcome.complete);
        EXPECT_EQ(outcome.error.toStdString(), std::string("Cannot save over \"") + name + "\": it is the open log.");
        EXPECT_EQ(TestFolder::read(l.path), l.original);
    }
    EXPECT_EQ(l.names(), (std::vector<std::string>{"app.log", "hard.log", "soft.log"}));

    // Another file of that name now: it may be replaced, the listed log stays as it was.
    std::rename(l.path.c_str(), l.folder.path("app.log.1").c_str());
    l.folder.write("app.log", "other\n");
    ShownLinesWriter writer(l.request(l.path, refused));
    std::atomic<bool> cancel{false};
    EXPECT_TRUE(writer.run(cancel, [](int) {}).complete);
    EXPECT_TRUE(TestFolder::read(l.path) == l.original);
}

// A replaced file keeps its mode; a new one gets the usual mode under the umask; a link is
// followed, so the file it points to is replaced and the link stays.
TEST(ReplacingFile, KeepsWhatTheUserGaveTheFile)
{
    TestFolder folder;
    const std::string existing = folder.write("existing.log", "old\n");
    ASSERT_EQ(::chmod(existing.c_str(), 0640), 0);
    ASSERT_EQ(::symlink(existing.c_str(), folder.path("link.log").c_str()), 0);
    {
        platform::ReplacingFile file(folder.path("link.log"));
        file.write("new\n", 4);
        EXPECT_EQ(TestFolder::read(existing), "old\n"); // untouched until committed
        file.commit();
    }
    struct stat st {};
    ASSERT_EQ(::lstat(folder.path("link.log").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(existing.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(TestFolder::read(existing), "new\n");

    const mode_t mask = ::umask(027);
    {
        platform::ReplacingFile file(folder.path("new.log"));
        file.write("abcdef", 6);
        file.truncate(3);
        file.commit();
    }
    ::umask(mask);
    ASSERT_EQ(::stat(folder.path("new.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(TestFolder::read(folder.path("new.log")), "abc");

    { // not committed: nothing is left
        platform::ReplacingFile file(folder.path("dropped.log"));
        file.write("x", 1);
    }
    EXPECT_FALSE(platform::fileExists(folder.path("dropped.log")));
    EXPECT_THROW(platform::ReplacingFile(folder.path("")), std::exception); // a folder
}
