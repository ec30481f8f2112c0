#include "follow/Listing.h"
#include "lines/FileLines.h"
#include "platform/FileAccess.h"
#include "search/FileSearch.h"
#include "search/LineSet.h"
#include "search/ListingSearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <atomic>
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

// Log-like lines of random lengths, LF or CR LF, now and then a long one.
std::string randomLog(std::mt19937& random)
{
    static const std::vector<std::string> words = {"request", "REQUEST", " 77", "7", " ms", " ", "é", "x"};
    const bool crlf = random() % 2;
    std::string bytes;
    for (int i = 200 + static_cast<int>(random() % 3000); i > 0; --i) {
        if (random() % 300 == 0)
            bytes += std::string(1000 + random() % 20000, 'y');
        for (int n = static_cast<int>(random() % 8); n > 0; --n)
            bytes += words[random() % words.size()];
        bytes += crlf ? "\r\n" : "\n";
    }
    return bytes;
}

} // namespace

// A log written on in pieces cut anywhere (an open last line grows, the next piece comes while
// the search of the last runs or after it ended): the lines found, numbered as the listing
// numbers them, are those one search of the whole finished listing finds, and the results end
// complete.
TEST(ListingSearch, KeepsUpWithALogWrittenOn)
{
    const Pattern pattern{QStringLiteral("request 77"), false, false};
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 random(seed);
        const std::string bytes = randomLog(random);
        TestFolder folder;
        const std::string path = folder.write("app.log", "");
        follow::Listing list;
        std::size_t written = 0;
        const auto writeOn = [&](std::size_t to) {
            folder.append("app.log", bytes.substr(written, to - written));
            written = to;
            const platform::ReadOnlyFile file(path);
            list.appendFrom(file, list.lines().end(), file.size(), Encoding::Utf8);
        };
        writeOn(1 + random() % 5000);

        search::ListingSearch search(&list);
        search::LineSet found;
        int tails = 0;
        search.onProgress = [&](search::FileSearch::Progress&& p) {
            for (std::int64_t line : p.lines)
                if (found.empty() || line > found.back())
                    found.append(line);
        };
        search.onSearchFrom = [&](std::int64_t line) {
            found.eraseFrom(line);
            ++tails;
        };
        search.onFinished = [&](const search::FileSearch::Outcome& outcome) {
            EXPECT_TRUE(outcome.complete);
            search.ended(outcome);
            search.carryOn(outcome, true);
        };
        QObject::connect(&list, &follow::Listing::appended, [&] { EXPECT_TRUE(search.appended()); });
        search.begin(pattern, terminal::Escapes::Hidden);
        search.search({{search.stretch().first, 0, search.stretch().end}});

        while (written < bytes.size()) {
            writeOn(std::min(bytes.size(), written + 1 + random() % 20000));
            for (int n = static_cast<int>(random() % 3); n > 0; --n)
                QCoreApplication::processEvents(); // the search may end before the next piece, or not
        }
        ASSERT_TRUE(runUntil([&] { return search.completeFor(terminal::Escapes::Hidden); })) << "seed " << seed;
        EXPECT_GT(tails, 0);
        EXPECT_EQ(lineList(found), searchWhole(pattern, list.lines())) << "seed " << seed;
    }
}
