#include "lines/FileLines.h"
#include "platform/FileAccess.h"
#include "platform/Utf16.h"
#include "search/FileSearch.h"
#include "search/IndexingSearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "SearchReference.h"
#include "TestFiles.h"

namespace {

using platform::Encoding;
using search::Pattern;

// Log-like lines of random lengths, LF or CR LF, now and then one longer than the pieces the
// index grows by; maybe an open last line.
std::string randomLog(std::mt19937& random)
{
    static const std::vector<std::string> words = {"request", "REQUEST", " 77", "7", " ms", " ", "é", "\x1b[31m", "x"};
    const bool crlf = random() % 2;
    std::string bytes;
    for (int i = 200 + static_cast<int>(random() % 2000); i > 0; --i) {
        if (random() % 300 == 0)
            bytes += std::string(1000 + random() % 20000, 'y');
        for (int n = static_cast<int>(random() % 8); n > 0; --n)
            bytes += words[random() % words.size()];
        bytes += crlf ? "\r\n" : "\n";
    }
    if (random() % 3 == 0)
        bytes += "request 77 open";
    return bytes;
}

// Stands in for the index worker: when a snapshot was asked for, its list grows by a random
// piece before it makes one, as the worker's does block by block; until the next is asked for,
// the last one made is handed out again.
struct GrowingIndex {
    std::mt19937& random;
    const platform::ReadOnlyFile& file;
    Encoding encoding;
    lines::FileLines lines;
    std::int64_t at = 0;
    std::int64_t asked = -1;
    std::optional<lines::ListSnapshot> made;
    std::int64_t madeFrom = 0;

    search::IndexingSearch::Source source()
    {
        return {[this](std::int64_t line) { asked = asked < 0 ? line : std::min(asked, line); },
                [this](std::int64_t fromLine) -> std::optional<lines::ListSnapshot> {
                    if (asked >= 0) {
                        grow();
                        madeFrom = std::min(asked, lines.lineCount());
                        made = lines.snapshot(madeFrom);
                        asked = -1;
                    }
                    return made && madeFrom <= fromLine ? made : std::nullopt;
                }};
    }
    void grow()
    {
        if (at >= file.size())
            return;
        const std::int64_t to = std::min(file.size(), at + 1 + static_cast<std::int64_t>(random() % 30000));
        std::int64_t reached = at;
        lines.append(file, at, to, encoding, reached);
        at = reached;
    }
    bool whole() const { return at >= file.size(); }
    // The lines the search can have searched once the index is whole: all but an open last one.
    std::int64_t closedLines() const { return lines.lineCount() - (lines.index().lastLineOpen() ? 1 : 0); }
};

} // namespace

// Searched round by round along an index that grows by random pieces (cutting lines, CR LF and
// UTF-16 code units anywhere), the lines found are exactly those a search of the finished list
// finds: the line a round leaves open is searched once, whole, in the next.
TEST(IndexingSearchProperty, FindsWhatASearchOfTheWholeListFinds)
{
    std::mt19937 random(20261217);
    const std::vector<Pattern> patterns = {
        {"request 77", true, false}, {"request", false, false}, {"y", true, false}, {"^x", true, true}, {"31m", true, false}};
    for (int round = 0; round < 24; ++round) {
        const Encoding encoding = std::vector<Encoding>{Encoding::Utf8, Encoding::Ansi, Encoding::Utf16Le}[random() % 3];
        const std::string text = randomLog(random);
        const std::string bytes =
            encoding == Encoding::Utf16Le ? platform::encodeUtf16(QString::fromUtf8(text), false) : text;
        const Pattern& pattern = patterns[random() % patterns.size()];
        SCOPED_TRACE("round " + std::to_string(round) + ", pattern " + pattern.text.toStdString());
        TestFolder folder;
        const platform::ReadOnlyFile file(folder.write("app.log", bytes));
        GrowingIndex index{random, file, encoding};
        search::IndexingSearch search;
        search.start(pattern, terminal::Escapes::Hidden, index.source());
        ASSERT_TRUE(runUntil([&] { return index.whole() && search.searchedLine() == index.closedLines(); }));
        ASSERT_TRUE(search.isOf(index.lines));

        lines::FileLines listed;
        std::int64_t reached = 0;
        listed.append(file, 0, file.size(), encoding, reached);
        const std::int64_t searchedOffset = search.searchedOffset();
        EXPECT_EQ(searchedOffset, listed.index().lastLineOpen() ? listed.index().lastLineStart() : listed.end());
        EXPECT_EQ(lineList(search.take()), searchWhole(pattern, listed, index.closedLines()));
        EXPECT_TRUE(search.isEmpty());
    }
}

// The index of another log takes over (another log opened meanwhile): the search starts over on
// it, and nothing found in the first stays.
TEST(IndexingSearch, StartsOverOnAnotherListing)
{
    std::mt19937 random(7);
    TestFolder folder;
    const platform::ReadOnlyFile first(folder.write("a.log", std::string(40000, 'x') + "\nrequest 77\nrequest 77\nlast\n"));
    const platform::ReadOnlyFile second(folder.write("b.log", "one\nrequest 77 here\ntwo\n"));
    GrowingIndex a{random, first, Encoding::Utf8};
    GrowingIndex b{random, second, Encoding::Utf8};
    GrowingIndex* current = &a;
    search::IndexingSearch search;
    const search::IndexingSearch::Source viaA = a.source();
    const search::IndexingSearch::Source viaB = b.source();
    search.start({"request 77", true, false}, terminal::Escapes::Hidden,
                 {[&](std::int64_t line) { (current == &a ? viaA : viaB).ask(line); },
                  [&](std::int64_t line) { return (current == &a ? viaA : viaB).take(line); }});
    ASSERT_TRUE(runUntil([&] { return search.searchedOffset() > 0; }));
    ASSERT_TRUE(search.isOf(a.lines));
    current = &b;
    ASSERT_TRUE(runUntil([&] { return search.isOf(b.lines) && b.whole() && search.searchedLine() == 3; }));
    EXPECT_FALSE(search.isOf(a.lines));
    EXPECT_EQ(lineList(search.take()), std::vector<std::int64_t>{1});
}
