// The words' prefilter: SIMD steps of 16, 32 and 64 places over nibble masks, and the
// byte-by-byte step that finishes a block.
#include "WordPrefilter.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SKARVEL_WORDSCAN_X86 1
#endif

namespace search {

namespace {

// Buckets that may start at p, from the masks, one byte at a time (the ends of a block, or
// without SSSE3).
std::uint8_t bucketsAt(const WordTable& t, const unsigned char* data, std::size_t p, std::size_t size)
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

std::atomic<PrefilterStep> widest{PrefilterStep::Widest};

// Whether a step may be taken: the processor has it and no narrower one was picked.
[[maybe_unused]] bool allowed(PrefilterStep step)
{
    const PrefilterStep most = widest.load(std::memory_order_relaxed);
    return prefilterStepSupported(step) && most <= step;
}

#ifdef SKARVEL_WORDSCAN_X86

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
__attribute__((target("ssse3"))) std::size_t nextSsse3(const WordTable& t, const unsigned char* data,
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
__attribute__((target("avx2"))) std::size_t nextAvx2(const WordTable& t, const unsigned char* data,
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
__attribute__((target("avx512bw"))) std::size_t nextAvx512(const WordTable& t, const unsigned char* data,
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

bool prefilterStepSupported(PrefilterStep step)
{
#ifdef SKARVEL_WORDSCAN_X86
    static const bool avx512 = __builtin_cpu_supports("avx512bw");
    static const bool avx2 = __builtin_cpu_supports("avx2");
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
#else
    constexpr bool avx512 = false, avx2 = false, ssse3 = false;
#endif
    switch (step) {
    case PrefilterStep::Avx512:
        return avx512;
    case PrefilterStep::Avx2:
        return avx2;
    case PrefilterStep::Ssse3:
        return ssse3;
    default:
        return true;
    }
}

void setWidestPrefilterStep(PrefilterStep step)
{
    widest.store(step, std::memory_order_relaxed);
}

std::int64_t findWordHits(const WordTable& t, const char* data, std::size_t size, std::vector<WordHit>& out)
{
    out.clear();
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const auto report = [&](std::size_t p, std::uint8_t buckets, std::int64_t lfs) {
        if (p & (t.unit - 1))
            return; // across two code units
        for (; buckets; buckets &= static_cast<std::uint8_t>(buckets - 1))
            for (const int w : t.bucket[static_cast<std::size_t>(__builtin_ctz(buckets))])
                if (p + t.images[static_cast<std::size_t>(w)].size() <= size && t.matchesAt(w, data + p))
                    out.push_back({p, w, lfs});
    };
    std::size_t p = 0;
    std::int64_t lfs = 0;
#ifdef SKARVEL_WORDSCAN_X86
    // The widest step allowed, for the fingerprint's length, from p on.
    const auto byChars = [&](auto one, auto two, auto three, std::size_t width) {
        const auto next = [&](std::size_t from, std::uint64_t& places, std::uint8_t* buckets, std::uint64_t& lfMask,
                              std::int64_t& counted) {
            const auto step = t.chars == 1 ? one : t.chars == 2 ? two : three;
            return step(t, bytes, from, size, places, buckets, lfMask, counted);
        };
        p = allCandidates(next, width, p, lfs, report);
    };
    if (allowed(PrefilterStep::Avx512))
        byChars(nextAvx512<1>, nextAvx512<2>, nextAvx512<3>, 64);
    if (allowed(PrefilterStep::Avx2))
        byChars(nextAvx2<1>, nextAvx2<2>, nextAvx2<3>, 32);
    if (allowed(PrefilterStep::Ssse3))
        byChars(nextSsse3<1>, nextSsse3<2>, nextSsse3<3>, 16);
#endif
    for (; p < size; ++p) {
        if (const std::uint8_t b = bucketsAt(t, bytes, p, size))
            report(p, b, lfs);
        lfs += data[p] == '\n';
    }
    return lfs;
}

} // namespace search
