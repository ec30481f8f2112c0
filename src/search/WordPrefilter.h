#pragma once
#include "ByteScan.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace search {

inline char foldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
}

// The prefilter of the rules' words and their byte images in one encoding (WordScan makes it):
// nibble masks of each word's first three bytes, one bucket per word, so that a SIMD step
// looks at many places at once, and each candidate is compared in full.
struct WordTable {
    static constexpr std::size_t kFingerprint = 3; // characters of each word the prefilter looks at
    static constexpr std::size_t kBuckets = 8;     // bits of a mask byte: words beyond eight share buckets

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

// A word's bytes found at an offset of a block, with the LF bytes before it there.
struct WordHit {
    std::size_t at = 0;
    int word = 0;
    std::int64_t lfs = 0;
};

// Every place in the block that holds a word's image, in order of offset (into out, cleared
// first). Returns the number of LF bytes in the block, counted as it goes, so that the lines
// between hits cost no other pass.
std::int64_t findWordHits(const WordTable& table, const char* data, std::size_t size, std::vector<WordHit>& out);

// The widest SIMD step the prefilter takes: the widest the processor has, unless a test picks a
// narrower one to check it against the byte-by-byte step (Bytes). The narrower steps finish
// what a wider one leaves at a block's end.
enum class PrefilterStep { Widest, Avx512, Avx2, Ssse3, Bytes };
bool prefilterStepSupported(PrefilterStep step);
// For tests: not to be changed while a scan runs.
void setWidestPrefilterStep(PrefilterStep step);

} // namespace search
