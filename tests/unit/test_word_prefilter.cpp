// The words' prefilter with each of its SIMD steps forced in turn (AVX-512, AVX2, SSSE3, where
// this processor has it) against the byte-by-byte step and against comparing every word at every
// place: the same hits, each with the LFs before it, and the same LF count, for words of one, two
// and three fingerprint characters, in any case, at random alignments, across the ends of 16, 32
// and 64-byte vectors and of blocks shorter than one step; in 8-bit text and in UTF-16.
#include "lines/ListSnapshot.h"
#include "platform/Utf16.h"
#include "search/WordPrefilter.h"
#include "search/WordScan.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using platform::Encoding;
using search::PrefilterStep;
using search::WordHit;

// Picks the prefilter's widest step for one test, and puts the processor's back after it.
class StepForced {
public:
    explicit StepForced(PrefilterStep step) { search::setWidestPrefilterStep(step); }
    ~StepForced() { search::setWidestPrefilterStep(PrefilterStep::Widest); }
    StepForced(const StepForced&) = delete;
    StepForced& operator=(const StepForced&) = delete;
};

using Hit = std::tuple<std::size_t, int, std::int64_t>;

std::vector<Hit> hitsOf(const search::WordTable& table, const char* data, std::size_t size, std::int64_t& lfs)
{
    std::vector<WordHit> found;
    lfs = search::findWordHits(table, data, size, found);
    std::vector<Hit> out;
    for (const WordHit& h : found)
        out.emplace_back(h.at, h.word, h.lfs);
    std::sort(out.begin(), out.end());
    return out;
}

// The slow way: every word's image compared at every place its code unit may start.
std::vector<Hit> everyPlace(const search::WordTable& table, const char* data, std::size_t size)
{
    std::vector<Hit> out;
    std::int64_t lfs = 0;
    for (std::size_t p = 0; p < size; ++p) {
        for (std::size_t w = 0; w < table.images.size() && p % table.unit == 0; ++w)
            if (p + table.images[w].size() <= size && table.matchesAt(static_cast<int>(w), data + p))
                out.emplace_back(p, static_cast<int>(w), lfs);
        lfs += data[p] == '\n';
    }
    return out;
}

search::Pattern wordsRule(const char* group, bool matchCase)
{
    return {QString::fromLatin1("\\b(?:%1)\\b").arg(QString::fromLatin1(group)), matchCase, true};
}

// The default rules' words (three fingerprint characters), and rule sets whose shortest word
// has two and one.
std::vector<std::vector<search::Pattern>> ruleSets()
{
    return {{wordsRule("ERROR|FATAL|CRITICAL", false), wordsRule("WARN|WARNING", false), wordsRule("DEBUG|TRACE", false)},
            {wordsRule("E1|disk|OUT OF MEMORY", false), wordsRule("Warn|ERROR", true)},
            {wordsRule("x|Q|9", true), wordsRule("ERROR|FATAL", false), wordsRule("a_b|WARN", false)}};
}

std::string encoded(const std::string& text, Encoding encoding)
{
    return platform::isUtf16(encoding) ? platform::encodeUtf16(QString::fromLatin1(text), encoding == Encoding::Utf16Be)
                                       : text;
}

// Bytes with words, near misses and line ends, and a word put across each vector end.
std::string randomBlock(std::mt19937& random, Encoding encoding)
{
    static const char* const pieces[] = {"ERROR", "error", "ErRoR", "ERRO", "FATAL", "fatal", "CRITICAL", "WARN",
                                         "warning", "WARNIN", "DEBUG", "TRACE", "trac", "E1", "e1", "disk", "DISK",
                                         "OUT OF MEMORY", "x", "X", "Q", "q", "9", "a_b", "Warn", "x", " ", " ", "\n",
                                         "\n", "\r\n", ":", "ab", "0", "\x1b[31m", "\xE9"};
    std::string text;
    const std::size_t n = random() % 120;
    for (std::size_t i = 0; i < n; ++i)
        text += pieces[random() % std::size(pieces)];
    std::string bytes = encoded(text, encoding);
    // A word whose first byte is a few places before the end of a 16, 32 or 64-byte vector.
    for (const std::size_t end : {16u, 32u, 64u, 128u}) {
        if (random() % 2 == 0 || bytes.size() < end)
            continue;
        const std::string word = encoded(pieces[random() % 20], encoding);
        const std::size_t at = (end - 1 - random() % 6) & ~std::size_t{platform::isUtf16(encoding) ? 1u : 0u};
        bytes.replace(at, std::min(word.size(), bytes.size() - at), word);
    }
    return bytes;
}

class WordPrefilterSteps : public testing::TestWithParam<PrefilterStep> {};

TEST_P(WordPrefilterSteps, FindsWhatTheBytewiseStepAndEveryPlaceFind)
{
    const PrefilterStep step = GetParam();
    if (!search::prefilterStepSupported(step))
        GTEST_SKIP() << "this processor lacks the step";
    std::mt19937 random(20261218);
    for (const Encoding encoding : {Encoding::Utf8, Encoding::Utf16Le, Encoding::Utf16Be}) {
        lines::ListSnapshot listing;
        listing.encodings = {{0, encoding}};
        listing.index = lines::LineIndex(0, encoding);
        for (const std::vector<search::Pattern>& rules : ruleSets()) {
            search::WordScan scan(rules, listing, terminal::Escapes::Shown);
            const search::WordTable* table = scan.tableFor(encoding);
            ASSERT_NE(table, nullptr);
            for (int round = 0; round < 400; ++round) {
                const std::string bytes = randomBlock(random, encoding);
                // At every alignment within a vector, and cut short so that a step does not fit.
                alignas(64) char buffer[64 + 8192];
                const std::size_t shift = random() % 64;
                const std::size_t size = round % 5 == 0 ? std::min<std::size_t>(bytes.size(), random() % 80) : bytes.size();
                ASSERT_LE(shift + size, sizeof buffer);
                std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size), buffer + shift);
                const char* data = buffer + shift;
                SCOPED_TRACE("encoding " + std::to_string(static_cast<int>(encoding)) + ", round " +
                             std::to_string(round) + ", " + std::to_string(size) + " bytes at +" + std::to_string(shift));
                std::int64_t bytewiseLfs = 0;
                std::int64_t forcedLfs = 0;
                std::vector<Hit> bytewise;
                std::vector<Hit> forced;
                {
                    const StepForced one(PrefilterStep::Bytes);
                    bytewise = hitsOf(*table, data, size, bytewiseLfs);
                }
                {
                    const StepForced widest(step);
                    forced = hitsOf(*table, data, size, forcedLfs);
                }
                ASSERT_EQ(bytewise, everyPlace(*table, data, size));
                ASSERT_EQ(forced, bytewise);
                ASSERT_EQ(forcedLfs, bytewiseLfs);
                ASSERT_EQ(forcedLfs, std::count(data, data + size, '\n'));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachStep, WordPrefilterSteps,
                         testing::Values(PrefilterStep::Avx512, PrefilterStep::Avx2, PrefilterStep::Ssse3),
                         [](const testing::TestParamInfo<PrefilterStep>& step) {
                             switch (step.param) {
                             case PrefilterStep::Avx512:
                                 return std::string("Avx512");
                             case PrefilterStep::Avx2:
                                 return std::string("Avx2");
                             default:
                                 return std::string("Ssse3");
                             }
                         });

} // namespace
