#pragma once
#include "ByteScan.h"
#include "FileSearch.h"
#include "Pattern.h"
#include "WordPrefilter.h"
#include "lines/ListSnapshot.h"
#include "platform/Encoding.h"
#include "terminal/Escapes.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace search {

// The words of a rule that is one group of plain words, as \b(?:ERROR|FATAL)\b, and whether
// each word must start and end at a word boundary; none for any other rule.
struct PlainWords {
    std::vector<QString> words;
    bool boundaryBefore = false;
    bool boundaryAfter = false;
};
std::optional<PlainWords> plainWordsOf(const Pattern& pattern);

// Gives, for each line of a block, the first of several rules (the lowest index) that matches
// it, as one FileSearch per rule would (the line set each rule's scanLines gives, the first
// taken): the counts by rule need one class per line, and one search per rule means as many
// passes over every block. The words of every rule that is a group of plain words are found
// in one pass: a SIMD prefilter on their first three bytes (nibble masks, one bucket per word),
// which counts the block's LFs as it goes (so that the lines between hits cost no other pass),
// each candidate compared in full and its word boundaries told from the bytes around it when
// those are ASCII. What the bytes cannot tell exactly is left to each word's own FileSearch:
// a line with a terminal escape while escapes are hidden, a line whose shown part holds other
// than ASCII where no hit stands at word boundaries, a block that a word's ByteScan is blind
// to, an encoding a word has no byte image in. Other rules are searched as they are.
class WordScan {
public:
    // A line that a rule matches, with the first rule that does.
    struct Hit {
        std::int64_t line = 0;
        int rule = 0; // index into the rules given
        bool operator==(const Hit&) const = default;
    };

    // snapshot: what the searches need of the list, its encodings and line ends.
    WordScan(const std::vector<Pattern>& rules, const lines::ListSnapshot& snapshot, terminal::Escapes escapes);
    ~WordScan();
    WordScan(const WordScan&) = delete;
    WordScan& operator=(const WordScan&) = delete;

    // As FileSearch::scanLines, for every rule at once: appends, in line order, each line of
    // the block that a rule matches with the first rule that does. Returns the number of LFs.
    std::int64_t scanLines(const char* data, std::size_t size, std::int64_t firstLine, platform::Encoding encoding,
                           bool openEnd, std::vector<Hit>& out);

    // The prefilter of the words in one encoding, made when first asked for; none where the
    // words' bytes cannot be trusted there (their blocks go word by word). Public for tests.
    const WordTable* tableFor(platform::Encoding encoding);

private:
    // One word of a rule of plain words, with the search that matches it alone.
    struct Word {
        int rule = 0;
        QString text;
        bool boundaryBefore = false;
        bool boundaryAfter = false;
        Pattern pattern;
        std::unique_ptr<FileSearch> search;
    };
    // Per-word searches over the whole block, merged, when its bytes cannot be trusted.
    std::int64_t scanBlockPerWord(const char* data, std::size_t size, std::int64_t firstLine,
                                  platform::Encoding encoding, bool openEnd, std::vector<Hit>& out);
    // Whether word w's own search matches one line (given with its line end, if it has one).
    bool wordMatchesLine(std::size_t w, const char* line, std::size_t size, platform::Encoding encoding, bool openEnd);
    // The first rule of plain words that matches the line from start to stop (its line end),
    // -1 if none; hits [from, to) of found_ lie in it.
    int firstWordRule(const WordTable& table, const char* data, std::size_t start, std::size_t stop, bool ended,
                      bool openEnd, std::size_t from, std::size_t to, platform::Encoding encoding);

    std::vector<Word> words_;
    std::vector<int> wordRules_; // the rules of plain words, ascending
    std::vector<std::pair<int, std::unique_ptr<FileSearch>>> others_; // other rules, with their searches
    lines::LineEnds ends_;     // the listing's, as its searches use
    platform::Encoding first_; // a UTF-16 listing is searched in its first encoding's byte order
    terminal::Escapes escapes_; // hidden: a line with an escape shows other text than its bytes
    std::array<std::unique_ptr<WordTable>, 4> tables_; // by encoding, made when first needed
    std::array<bool, 4> tried_{};                  // none made for an encoding: its blocks go word by word
    std::vector<WordHit> found_;                   // the block's word hits, reused
    std::int64_t blockLfs_ = 0;                    // LF bytes in the block the hits are of
    std::vector<std::int64_t> lines_; // one search's lines, reused
    std::vector<Hit> merged_;         // hits of several searches, reused
};

} // namespace search
