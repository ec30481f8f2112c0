#include "WordScan.h"
#include "WordPrefilter.h"

#include "lines/FileLines.h"
#include "platform/MappedRange.h"
#include "platform/Utf16.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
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

bool isWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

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

const WordTable* WordScan::tableFor(platform::Encoding encoding)
{
    const auto e = static_cast<std::size_t>(encoding);
    if (tried_[e])
        return tables_[e].get();
    tried_[e] = true;
    if (words_.empty() || (platform::isUtf16(encoding) && encoding != first_) ||
        lines::LineEnds(encoding).width() != ends_.width())
        return nullptr;
    auto t = std::make_unique<WordTable>();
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
    for (std::size_t j = 0; j < WordTable::kFingerprint; ++j)
        t->at[j] = t->unit * std::min(j, t->chars - 1) + t->low;
    for (std::size_t w = 0; w < words_.size(); ++w) {
        const auto bit = static_cast<std::uint8_t>(1u << (w % WordTable::kBuckets));
        t->bucket[w % WordTable::kBuckets].push_back(static_cast<int>(w));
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

bool WordScan::wordMatchesLine(std::size_t w, const char* line, std::size_t size, platform::Encoding encoding,
                               bool openEnd)
{
    lines_.clear();
    words_[w].search->scanLines(line, size, 0, encoding, openEnd, lines_);
    return !lines_.empty();
}

int WordScan::firstWordRule(const WordTable& t, const char* data, std::size_t start, std::size_t stop, bool ended,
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
        const WordHit& f = found_[i];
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
    // The blocks before this one were scanned and checked: where they lie in a mapping of the
    // file, its pages are let go, so that a count holds about a block of the file resident on
    // each of its threads rather than the whole window mapped.
    platform::MappedRange::releaseBefore(data);
    merged_.clear();
    std::int64_t lfs = -1; // until a search has counted them
    const WordTable* t = words_.empty() ? nullptr : tableFor(encoding);
    bool sorted = others_.empty();
    if (!words_.empty() && t && std::none_of(t->scans.begin(), t->scans.end(),
                                             [&](const ByteScan& s) { return s.blind(data, size); })) {
        blockLfs_ = findWordHits(*t, data, size, found_);
        const bool counted = !ends_.wide(); // the prefilter counted the LFs of 8-bit text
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
