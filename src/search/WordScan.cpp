#include "WordScan.h"

#include "lines/FileLines.h"
#include "platform/Utf16.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SKARVEL_WORDSCAN_X86 1
#endif

namespace search {

std::optional<PlainWords> plainWordsOf(const Pattern& pattern)
{
    static const QRegularExpression kWords(QStringLiteral("^(\\\\b)?\\(\\?:([A-Za-z0-9_ ]+(?:\\|[A-Za-z0-9_ ]+)+)\\)(\\\\b)?$"));
    const QRegularExpressionMatch m = pattern.regex ? kWords.match(pattern.text) : QRegularExpressionMatch();
    if (!m.hasMatch())
        return std::nullopt;
    PlainWords out;
    for (const QString& word : m.captured(2).split(QLatin1Char('|')))
        out.words.push_back(word);
    out.boundaryBefore = !m.captured(1).isEmpty();
    out.boundaryAfter = !m.captured(3).isEmpty();
    return out;
}

namespace {

constexpr std::size_t kFingerprint = 3; // characters of each word the prefilter looks at
constexpr std::size_t kBuckets = 8;     // bits of a mask byte: words beyond eight share buckets

char foldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
}

bool isWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

struct WordScan::Table {
    std::size_t unit = 1; // bytes per code unit
    std::size_t low = 0;  // where in its unit an ASCII character's byte is
    std::size_t chars = kFingerprint; // fewer where a word is shorter: every word must hold them
    std::array<std::size_t, kFingerprint> at{}; // offsets of the fingerprint's bytes from a word's start
    // For each fingerprint byte, the buckets its low and its high nibble allow: a byte fits a
    // bucket when both do, so one word's bucket takes exactly its byte (in both cases if folded).
    alignas(16) std::uint8_t lowNibble[kFingerprint][16]{};
    alignas(16) std::uint8_t highNibble[kFingerprint][16]{};
    std::array<std::vector<int>, kBuckets> bucket; // the words of each bucket, to compare in full
    std::vector<std::string> images;               // each word's bytes, folded where case does not matter
    std::vector<bool> fold;                        // whether case does not matter, per word
    std::vector<ByteScan> scans; // each word's own scan, to tell when its bytes cannot be trusted

    // The ASCII character of the code unit at data, or -1 for any other: only ASCII is its byte.
    int asciiAt(const char* data) const
    {
        const auto c = static_cast<unsigned char>(data[low]);
        if (c >= 0x80 || (unit == 2 && data[1 - low] != 0))
            return -1;
        return c;
    }
    // Whether the word's bytes are at data, compared as its ByteScan compares them.
    bool matchesAt(int word, const char* data) const
    {
        const std::string& image = images[static_cast<std::size_t>(word)];
        if (!fold[static_cast<std::size_t>(word)])
            return std::memcmp(data, image.data(), image.size()) == 0;
        for (std::size_t i = 0; i < image.size(); ++i)
            if (foldAscii(data[i]) != image[i])
                return false;
        return true;
    }
};

namespace {

// Buckets that may start at p, from the masks, one byte at a time (the ends of a block, or
// without SSSE3).
std::uint8_t bucketsAt(const WordScan::Table& t, const unsigned char* data, std::size_t p, std::size_t size)
{
    std::uint8_t m = 0xFF;
    for (std::size_t j = 0; j < t.chars && m; ++j) {
        if (p + t.at[j] >= size)
            return 0;
        const unsigned char b = data[p + t.at[j]];
        m &= t.lowNibble[j][b & 0x0F] & t.highNibble[j][b >> 4];
    }
    return m;
}

#ifdef SKARVEL_WORDSCAN_X86
// Whether the processor has SSSE3 (or AVX2, below), asked once.
bool hasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

// The buckets that the sixteen bytes at p allow, by their low and their high nibbles.
__attribute__((target("ssse3"), always_inline)) inline __m128i bucketsOf(const unsigned char* p, __m128i lowMask,
                                                                         __m128i highMask, __m128i nibble)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_and_si128(_mm_shuffle_epi8(lowMask, _mm_and_si128(v, nibble)),
                         _mm_shuffle_epi8(highMask, _mm_and_si128(_mm_srli_epi16(v, 4), nibble)));
}

// From i on, sixteen places at a time: each fingerprint byte's nibbles look up the buckets they
// allow, and the first sixteen places where some bucket is left are the candidates. Returns
// where they start, with places (one bit each) and their buckets set; places 0 where the bytes
// ran out. No call in the loop: the masks stay in registers.
//
// Meanwhile it counts the LFs of the places it passes (those of the chunk it stops at are left
// to the caller, in lfMask), so that the block needs no other pass to number its lines.
template <std::size_t Chars>
__attribute__((target("ssse3"))) std::size_t nextSsse3(const WordScan::Table& t, const unsigned char* data,
                                                       std::size_t i, std::size_t size, std::uint64_t& places,
                                                       std::uint8_t* buckets, std::uint64_t& lfMask, std::int64_t& lfs)
{
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i low0 = _mm_load_si128(reinterpret_cast<const __m128i*>(t.lowNibble[0]));
    const __m128i high0 = _mm_load_si128(reinterpret_cast<const __m128i*>(t.highNibble[0]));
    const __m128i low1 = _mm_load_si128(reinterpret_cast<const __m128i*>(t.lowNibble[1]));
    const __m128i high1 = _mm_load_si128(reinterpret_cast<const __m128i*>(t.highNibble[1]));
    const __m128i low2 = _mm_load_si128(reinterpret_cast<const __m128i*>(t.lowNibble[2]));
    const __m128i high2 = _mm_load_si128(reinterpret_cast<const __m128i*>(t.highNibble[2]));
    const std::size_t at0 = t.at[0], at1 = t.at[1], at2 = t.at[2];
    const std::size_t reach = t.at[Chars - 1] + 16;
    for (; i + reach <= size; i += 16) {
        __m128i m = bucketsOf(data + i + at0, low0, high0, nibble);
        if constexpr (Chars > 1)
            m = _mm_and_si128(m, bucketsOf(data + i + at1, low1, high1, nibble));
        if constexpr (Chars > 2)
            m = _mm_and_si128(m, bucketsOf(data + i + at2, low2, high2, nibble));
        const unsigned found = static_cast<unsigned>(~_mm_movemask_epi8(_mm_cmpeq_epi8(m, _mm_setzero_si128()))) & 0xFFFFu;
        const auto lfs16 = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)), lf)));
        if (found) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(buckets), m);
            places = found;
            lfMask = lfs16;
            return i;
        }
        lfs += __builtin_popcount(lfs16);
    }
    places = 0;
    return i;
}

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// bucketsOf, for thirty-two bytes (the masks are the same in both halves).
__attribute__((target("avx2"), always_inline)) inline __m256i bucketsOf32(const unsigned char* p, __m256i lowMask,
                                                                          __m256i highMask, __m256i nibble)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return _mm256_and_si256(_mm256_shuffle_epi8(lowMask, _mm256_and_si256(v, nibble)),
                            _mm256_shuffle_epi8(highMask, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
}

// A mask of sixteen bytes in both halves of thirty-two.
__attribute__((target("avx2"), always_inline)) inline __m256i both(const std::uint8_t* mask)
{
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(mask)));
}

// nextSsse3, thirty-two places at a time.
template <std::size_t Chars>
__attribute__((target("avx2"))) std::size_t nextAvx2(const WordScan::Table& t, const unsigned char* data,
                                                     std::size_t i, std::size_t size, std::uint64_t& places,
                                                     std::uint8_t* buckets, std::uint64_t& lfMask, std::int64_t& lfs)
{
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i low0 = both(t.lowNibble[0]), high0 = both(t.highNibble[0]);
    const __m256i low1 = both(t.lowNibble[1]), high1 = both(t.highNibble[1]);
    const __m256i low2 = both(t.lowNibble[2]), high2 = both(t.highNibble[2]);
    const std::size_t at0 = t.at[0], at1 = t.at[1], at2 = t.at[2];
    const std::size_t reach = t.at[Chars - 1] + 32;
    for (; i + reach <= size; i += 32) {
        __m256i m = bucketsOf32(data + i + at0, low0, high0, nibble);
        if constexpr (Chars > 1)
            m = _mm256_and_si256(m, bucketsOf32(data + i + at1, low1, high1, nibble));
        if constexpr (Chars > 2)
            m = _mm256_and_si256(m, bucketsOf32(data + i + at2, low2, high2, nibble));
        const unsigned found = ~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(m, _mm256_setzero_si256())));
        const auto lfs32 = static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i)), lf)));
        if (found) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(buckets), m);
            places = found;
            lfMask = lfs32;
            return i;
        }
        lfs += __builtin_popcount(lfs32);
    }
    places = 0;
    return i;
}

bool hasAvx512()
{
    static const bool has = __builtin_cpu_supports("avx512bw");
    return has;
}

// bucketsOf, for sixty-four bytes.
__attribute__((target("avx512bw"), always_inline)) inline __m512i bucketsOf64(const unsigned char* p, __m512i lowMask,
                                                                              __m512i highMask, __m512i nibble)
{
    const __m512i v = _mm512_loadu_si512(p);
    return _mm512_and_si512(_mm512_shuffle_epi8(lowMask, _mm512_and_si512(v, nibble)),
                            _mm512_shuffle_epi8(highMask, _mm512_and_si512(_mm512_srli_epi16(v, 4), nibble)));
}

// A mask of sixteen bytes in each quarter of sixty-four.
__attribute__((target("avx512bw"), always_inline)) inline __m512i all4(const std::uint8_t* mask)
{
    const __m128i m = _mm_load_si128(reinterpret_cast<const __m128i*>(mask));
    return _mm512_maskz_broadcast_i32x4(static_cast<__mmask16>(0xFFFF), m); // all lanes set: nothing undefined
}

// nextAvx2, sixty-four places at a time.
template <std::size_t Chars>
__attribute__((target("avx512bw"))) std::size_t nextAvx512(const WordScan::Table& t, const unsigned char* data,
                                                           std::size_t i, std::size_t size, std::uint64_t& places,
                                                           std::uint8_t* buckets, std::uint64_t& lfMask, std::int64_t& lfs)
{
    const __m512i nibble = _mm512_set1_epi8(0x0F);
    const __m512i lf = _mm512_set1_epi8('\n');
    const __m512i low0 = all4(t.lowNibble[0]), high0 = all4(t.highNibble[0]);
    const __m512i low1 = all4(t.lowNibble[1]), high1 = all4(t.highNibble[1]);
    const __m512i low2 = all4(t.lowNibble[2]), high2 = all4(t.highNibble[2]);
    const std::size_t at0 = t.at[0], at1 = t.at[1], at2 = t.at[2];
    const std::size_t reach = t.at[Chars - 1] + 64;
    for (; i + reach <= size; i += 64) {
        _mm_prefetch(reinterpret_cast<const char*>(data + i) + 4096, _MM_HINT_T0);
        __m512i m = bucketsOf64(data + i + at0, low0, high0, nibble);
        if constexpr (Chars > 1)
            m = _mm512_and_si512(m, bucketsOf64(data + i + at1, low1, high1, nibble));
        if constexpr (Chars > 2)
            m = _mm512_and_si512(m, bucketsOf64(data + i + at2, low2, high2, nibble));
        const std::uint64_t found = _mm512_test_epi8_mask(m, m);
        const std::uint64_t lfs64 = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(data + i), lf);
        if (found) {
            _mm512_storeu_si512(buckets, m);
            places = found;
            lfMask = lfs64;
            return i;
        }
        lfs += __builtin_popcountll(lfs64);
    }
    places = 0;
    return i;
}

// Runs next (a SIMD step of width bytes) from p on, reporting each candidate with the LFs
// before it (lfs counts those before p); returns where it stopped.
template <typename Next, typename Report>
std::size_t allCandidates(Next&& next, std::size_t width, std::size_t p, std::int64_t& lfs, Report&& report)
{
    alignas(64) std::uint8_t buckets[64];
    for (;;) {
        std::uint64_t places = 0;
        std::uint64_t lfMask = 0;
        p = next(p, places, buckets, lfMask, lfs);
        if (!places)
            return p;
        for (; places; places &= places - 1) {
            const auto bit = static_cast<unsigned>(__builtin_ctzll(places));
            report(p + bit, buckets[bit], lfs + __builtin_popcountll(lfMask & ((std::uint64_t{1} << bit) - 1)));
        }
        lfs += __builtin_popcountll(lfMask);
        p += width;
    }
}
#endif

} // namespace

WordScan::WordScan(const std::vector<Pattern>& rules, const lines::ListSnapshot& snapshot, terminal::Escapes escapes)
    : ends_(snapshot.index.ends()), first_(lines::encodingAt(snapshot.encodings, snapshot.index.first())),
      escapes_(escapes)
{
    for (std::size_t r = 0; r < rules.size(); ++r) {
        const int rule = static_cast<int>(r);
        const std::optional<PlainWords> plain = plainWordsOf(rules[r]);
        if (!plain) {
            others_.emplace_back(rule, std::make_unique<FileSearch>(rules[r], snapshot, std::vector<SearchRange>(),
                                                                    FileSearch::kBlock, escapes));
            continue;
        }
        wordRules_.push_back(rule);
        for (const QString& text : plain->words) {
            Word w;
            w.rule = rule;
            w.text = text;
            w.boundaryBefore = plain->boundaryBefore;
            w.boundaryAfter = plain->boundaryAfter;
            // The word as its own pattern: the regex the rule is, with one alternative.
            w.pattern = {QString(w.boundaryBefore ? "\\b" : "") + text + QString(w.boundaryAfter ? "\\b" : ""),
                         rules[r].matchCase, true};
            w.search = std::make_unique<FileSearch>(w.pattern, snapshot, std::vector<SearchRange>(), FileSearch::kBlock,
                                                    escapes);
            words_.push_back(std::move(w));
        }
    }
}

WordScan::~WordScan() = default;

const WordScan::Table* WordScan::tableFor(platform::Encoding encoding)
{
    const auto e = static_cast<std::size_t>(encoding);
    if (tried_[e])
        return tables_[e].get();
    tried_[e] = true;
    if (words_.empty() || (platform::isUtf16(encoding) && encoding != first_) ||
        lines::LineEnds(encoding).width() != ends_.width())
        return nullptr;
    auto t = std::make_unique<Table>();
    t->unit = ends_.width();
    t->low = encoding == platform::Encoding::Utf16Be ? 1 : 0;
    for (std::size_t w = 0; w < words_.size(); ++w) {
        const Word& word = words_[w];
        std::optional<ByteScan> scan = ByteScan::make(word.pattern, encoding);
        const bool fold = !word.pattern.matchCase;
        std::string image = platform::isUtf16(encoding)
                                ? platform::encodeUtf16(word.text, encoding == platform::Encoding::Utf16Be)
                                : word.text.toStdString();
        if (fold)
            for (char& c : image)
                c = foldAscii(c);
        // Only where the word's own search looks for exactly these bytes is a hit here one there.
        if (!scan || !scan->verifies() || scan->length() != image.size())
            return nullptr;
        t->chars = std::min<std::size_t>(t->chars, static_cast<std::size_t>(word.text.size()));
        t->images.push_back(std::move(image));
        t->fold.push_back(fold);
        t->scans.push_back(std::move(*scan));
    }
    for (std::size_t j = 0; j < kFingerprint; ++j)
        t->at[j] = t->unit * std::min(j, t->chars - 1) + t->low;
    for (std::size_t w = 0; w < words_.size(); ++w) {
        const auto bit = static_cast<std::uint8_t>(1u << (w % kBuckets));
        t->bucket[w % kBuckets].push_back(static_cast<int>(w));
        for (std::size_t j = 0; j < t->chars; ++j) {
            const char c = words_[w].text.at(static_cast<qsizetype>(j)).toLatin1();
            const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
            for (const char b : {c, letter && t->fold[w] ? static_cast<char>(c ^ 0x20) : c}) {
                const auto u = static_cast<unsigned char>(b);
                t->lowNibble[j][u & 0x0F] |= bit;
                t->highNibble[j][u >> 4] |= bit;
            }
        }
    }
    tables_[e] = std::move(t);
    return tables_[e].get();
}

void WordScan::findWords(const Table& t, const char* data, std::size_t size)
{
    found_.clear();
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const auto report = [&](std::size_t p, std::uint8_t buckets, std::int64_t lfs) {
        if (p & (t.unit - 1))
            return; // across two code units
        for (; buckets; buckets &= static_cast<std::uint8_t>(buckets - 1))
            for (const int w : t.bucket[static_cast<std::size_t>(__builtin_ctz(buckets))])
                if (p + t.images[static_cast<std::size_t>(w)].size() <= size && t.matchesAt(w, data + p))
                    found_.push_back({p, w, lfs});
    };
    std::size_t p = 0;
    std::int64_t lfs = 0;
#ifdef SKARVEL_WORDSCAN_X86
    // The widest step the processor has, for the fingerprint's length, from p on.
    const auto byChars = [&](auto one, auto two, auto three, std::size_t width) {
        const auto next = [&](std::size_t from, std::uint64_t& places, std::uint8_t* buckets, std::uint64_t& lfMask,
                              std::int64_t& counted) {
            const auto step = t.chars == 1 ? one : t.chars == 2 ? two : three;
            return step(t, bytes, from, size, places, buckets, lfMask, counted);
        };
        p = allCandidates(next, width, p, lfs, report);
    };
    if (hasAvx512())
        byChars(nextAvx512<1>, nextAvx512<2>, nextAvx512<3>, 64);
    if (hasAvx2())
        byChars(nextAvx2<1>, nextAvx2<2>, nextAvx2<3>, 32);
    if (hasSsse3())
        byChars(nextSsse3<1>, nextSsse3<2>, nextSsse3<3>, 16);
#endif
    for (; p < size; ++p) {
        if (const std::uint8_t b = bucketsAt(t, bytes, p, size))
            report(p, b, lfs);
        lfs += data[p] == '\n';
    }
    blockLfs_ = lfs;
}

bool WordScan::wordMatchesLine(std::size_t w, const char* line, std::size_t size, platform::Encoding encoding,
                               bool openEnd)
{
    lines_.clear();
    words_[w].search->scanLines(line, size, 0, encoding, openEnd, lines_);
    return !lines_.empty();
}

int WordScan::firstWordRule(const Table& t, const char* data, std::size_t start, std::size_t stop, bool ended,
                            bool openEnd, std::size_t from, std::size_t to, platform::Encoding encoding)
{
    const std::size_t withEnd = ended ? stop + ends_.width() - start : stop - start;
    const bool open = !ended && openEnd;
    // Unless the bytes tell, the word's own search decides, for every rule in order.
    const auto perWord = [&] {
        for (const int rule : wordRules_)
            for (std::size_t w = 0; w < words_.size(); ++w)
                if (words_[w].rule == rule && wordMatchesLine(w, data + start, withEnd, encoding, open))
                    return rule;
        return -1;
    };
    if ((stop - start) % t.unit != 0)
        return perWord();
    const std::size_t shownEnd = start + std::min(ends_.withoutCr(data + start, stop - start), FileSearch::kShownBytes);
    // Per word: 1 a hit at word boundaries, 2 a hit whose boundaries the bytes do not give.
    std::array<std::uint8_t, 64> small{};
    std::vector<std::uint8_t> large;
    std::uint8_t* state = small.data();
    if (words_.size() > small.size()) {
        large.assign(words_.size(), 0);
        state = large.data();
    }
    int passing = -1;    // the first rule with a hit at word boundaries
    bool unsure = false; // some hit's boundaries are not told by the bytes
    for (std::size_t i = from; i < to; ++i) {
        const Found& f = found_[i];
        const auto w = static_cast<std::size_t>(f.word);
        const std::size_t length = t.images[w].size();
        if (f.at + length > start + FileSearch::kShownBytes || state[w] == 1)
            continue; // a hit past the shown part is in no text that is matched
        const Word& word = words_[w];
        bool passes = true;
        if (word.boundaryBefore) {
            const int before = f.at == start ? ' ' : t.asciiAt(data + f.at - t.unit);
            passes = before >= 0 && isWordChar(static_cast<char>(before)) != isWordChar(word.text.front().toLatin1());
        }
        if (passes && word.boundaryAfter) {
            const int after = f.at + length >= shownEnd ? ' ' : t.asciiAt(data + f.at + length);
            passes = after >= 0 && isWordChar(static_cast<char>(after)) != isWordChar(word.text.back().toLatin1());
        }
        state[w] = passes ? 1 : 2;
        if (passes && (passing < 0 || word.rule < passing))
            passing = word.rule;
        unsure = unsure || !passes;
    }
    if (!unsure)
        return passing; // every hit told: the first rule with one that passes
    // Whether the shown part is all ASCII, and so a hit's text its bytes: found when needed.
    int ascii = -1;
    for (const int rule : wordRules_) {
        for (std::size_t w = 0; w < words_.size(); ++w) {
            if (words_[w].rule != rule || state[w] == 0)
                continue;
            if (state[w] == 1)
                return rule;
            if (ascii < 0) {
                ascii = 1;
                for (std::size_t p = start; p < shownEnd && ascii; p += t.unit)
                    ascii = t.asciiAt(data + p) >= 0;
            }
            // Only a character beyond ASCII around or between hits can make a match the bytes miss.
            if (!ascii && wordMatchesLine(w, data + start, withEnd, encoding, open))
                return rule;
        }
    }
    return -1;
}

namespace {

// How many line ends [from, to) holds: for single-byte text, sixteen bytes at a time.
std::int64_t countEnds(const lines::LineEnds& ends, const char* data, std::size_t from, std::size_t to)
{
    if (ends.wide())
        return ends.count(data, from, to);
    std::int64_t n = 0;
    std::size_t i = from;
#ifdef __SSE2__
    // Each LF adds one to its byte of a sum, which is added up before any byte can overflow.
    const __m128i lf = _mm_set1_epi8('\n');
    while (i + 16 <= to) {
        __m128i sums = _mm_setzero_si128();
        for (int k = 0; k < 255 && i + 16 <= to; ++k, i += 16)
            sums = _mm_sub_epi8(sums, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)), lf));
        const __m128i total = _mm_sad_epu8(sums, _mm_setzero_si128());
        n += _mm_cvtsi128_si32(total) + _mm_extract_epi16(total, 4); // each half's sum, under 2^16
    }
#endif
    for (; i < to; ++i)
        n += data[i] == '\n';
    return n;
}

// Hits of several searches as one list: in line order, one per line, the lowest rule.
void firstPerLine(std::vector<WordScan::Hit>& hits)
{
    std::sort(hits.begin(), hits.end(),
              [](const WordScan::Hit& a, const WordScan::Hit& b) { return a.line != b.line ? a.line < b.line : a.rule < b.rule; });
    hits.erase(std::unique(hits.begin(), hits.end(),
                           [](const WordScan::Hit& a, const WordScan::Hit& b) { return a.line == b.line; }),
               hits.end());
}

} // namespace

std::int64_t WordScan::scanBlockPerWord(const char* data, std::size_t size, std::int64_t firstLine,
                                        platform::Encoding encoding, bool openEnd, std::vector<Hit>& out)
{
    std::int64_t lfs = 0;
    for (Word& w : words_) {
        lines_.clear();
        lfs = w.search->scanLines(data, size, firstLine, encoding, openEnd, lines_);
        for (const std::int64_t line : lines_)
            out.push_back({line, w.rule});
    }
    return lfs;
}

std::int64_t WordScan::scanLines(const char* data, std::size_t size, std::int64_t firstLine,
                                 platform::Encoding encoding, bool openEnd, std::vector<Hit>& out)
{
    merged_.clear();
    std::int64_t lfs = -1; // until a search has counted them
    const Table* t = words_.empty() ? nullptr : tableFor(encoding);
    bool sorted = others_.empty();
    if (!words_.empty() && t && std::none_of(t->scans.begin(), t->scans.end(),
                                             [&](const ByteScan& s) { return s.blind(data, size); })) {
        findWords(*t, data, size);
        const bool counted = !ends_.wide(); // findWords counted the LFs of 8-bit text
        // As FileSearch does: only lines with a hit, or an escape where escapes are hidden, are
        // looked at; the lines between are counted.
        const std::size_t width = ends_.width();
        const bool escapesHidden = escapes_ == terminal::Escapes::Hidden;
        const auto nextEscape = [&](std::size_t from) {
            const auto* e = from < size ? static_cast<const char*>(std::memchr(data + from, 0x1B, size - from)) : nullptr;
            return e ? static_cast<std::size_t>(e - data) : ByteScan::npos;
        };
        std::size_t esc = escapesHidden ? nextEscape(0) : ByteScan::npos;
        std::size_t next = 0; // the next hit in found_
        std::size_t pos = 0;
        lfs = 0;
        while (pos < size) {
            if (esc < pos)
                esc = nextEscape(pos);
            while (next < found_.size() && found_[next].at < pos)
                ++next;
            const std::size_t hit = std::min(next < found_.size() ? found_[next].at : ByteScan::npos, esc);
            if (hit == ByteScan::npos) {
                lfs = counted ? blockLfs_ : lfs + countEnds(ends_, data, pos, size);
                break;
            }
            const std::size_t unitHit = hit - (hit - pos) % width;
            const std::size_t before = ends_.findLast(data + pos, unitHit - pos);
            const std::size_t start = before != lines::LineEnds::npos ? pos + before + width : pos;
            // The prefilter counted the LFs before each word it found: none lies between the
            // line's start and its hit.
            if (counted && hit != esc)
                lfs = found_[next].lfs;
            else
                lfs += countEnds(ends_, data, pos, start);
            const std::size_t lineEnd = ends_.find(data, unitHit, size);
            const bool ended = lineEnd != lines::LineEnds::npos;
            const std::size_t stop = ended ? lineEnd : size;
            std::size_t to = next;
            while (to < found_.size() && found_[to].at < stop)
                ++to;
            int rule = -1;
            if (escapesHidden && esc < stop) {
                // Its text is not its bytes: each word's own search matches it without its escapes.
                const std::size_t withEnd = ended ? stop + width - start : stop - start;
                for (std::size_t r = 0; r < wordRules_.size() && rule < 0; ++r)
                    for (std::size_t w = 0; w < words_.size() && rule < 0; ++w)
                        if (words_[w].rule == wordRules_[r] &&
                            wordMatchesLine(w, data + start, withEnd, encoding, !ended && openEnd))
                            rule = wordRules_[r];
            } else {
                rule = firstWordRule(*t, data, start, stop, ended, openEnd, next, to, encoding);
            }
            if (rule >= 0)
                merged_.push_back({firstLine + lfs, rule});
            next = to;
            if (!ended)
                break;
            ++lfs;
            pos = stop + width;
        }
    } else if (!words_.empty()) {
        lfs = scanBlockPerWord(data, size, firstLine, encoding, openEnd, merged_);
        sorted = false;
    }
    for (auto& [rule, search] : others_) {
        lines_.clear();
        lfs = search->scanLines(data, size, firstLine, encoding, openEnd, lines_);
        for (const std::int64_t line : lines_)
            merged_.push_back({line, rule});
    }
    if (!sorted)
        firstPerLine(merged_);
    out.insert(out.end(), merged_.begin(), merged_.end());
    return lfs >= 0 ? lfs : countEnds(ends_, data, 0, size);
}

} // namespace search
