#include "ByteScan.h"

#include "RequiredLiteral.h"
#include "platform/CodePage.h"
#include "platform/Utf16.h"

#include <QChar>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace search {

namespace {

// A character the shown text never holds as such (controls become symbols), or one that more
// than one kind of byte shows (a symbol may be a control byte, U+FFFD any bad byte).
bool unsafeInText(char32_t c)
{
    return (c < 0x20 && c != '\t') || c == 0x7F || (c >= 0x2400 && c <= 0x2421) || c == 0xFFFD ||
           (c >= 0xD800 && c <= 0xDFFF);
}

char foldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
}

// Non-ASCII characters whose simple case folding is an ASCII letter, as UTF-8; found once.
const std::vector<std::pair<char, std::string>>& utf8FoldingToAscii()
{
    static const std::vector<std::pair<char, std::string>> list = [] {
        std::vector<std::pair<char, std::string>> out;
        for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            const char32_t f = QChar::toCaseFolded(c);
            if (f < 0x80)
                out.emplace_back(static_cast<char>(f), QString::fromUcs4(&c, 1).toStdString());
        }
        return out;
    }();
    return list;
}

} // namespace

std::optional<ByteScan> ByteScan::make(const Pattern& pattern, platform::Encoding encoding)
{
    ByteScan scan;
    QString literal = pattern.text;
    scan.fold_ = !pattern.matchCase;
    if (pattern.regex) {
        const RequiredLiteral required = requiredLiteral(pattern.text);
        literal = required.text;
        scan.fold_ = scan.fold_ || required.caseless;
        scan.verifies_ = true;
    }
    if (literal.isEmpty())
        return std::nullopt;
    const std::u32string chars = literal.toStdU32String();
    bool ascii = true;
    for (char32_t c : chars) {
        if (unsafeInText(c))
            return std::nullopt;
        ascii = ascii && c < 0x80;
    }
    if (scan.fold_ && !ascii)
        return std::nullopt; // folding beyond ASCII is matched as text

    if (platform::isUtf16(encoding)) {
        // Code units lie at even offsets of a block: a hit at an odd one is none (see find()).
        const bool bigEndian = encoding == platform::Encoding::Utf16Be;
        scan.unit_ = 2;
        scan.image_ = platform::encodeUtf16(literal, bigEndian);
        if (scan.fold_)
            for (const auto& [folded, bytes] : utf8FoldingToAscii())
                if (literal.contains(QChar(folded), Qt::CaseInsensitive))
                    scan.blinders_.push_back(platform::encodeUtf16(QString::fromStdString(bytes), bigEndian));
    } else if (encoding == platform::Encoding::Utf8) {
        scan.image_ = literal.toStdString();
        if (scan.fold_)
            for (const auto& [folded, bytes] : utf8FoldingToAscii())
                if (literal.contains(QChar(folded), Qt::CaseInsensitive))
                    scan.blinders_.push_back(bytes);
    } else {
        const platform::CodePage& page = platform::CodePage::ansi();
        if (!page.singleByte())
            return std::nullopt;
        char16_t shows[256];
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            shows[b] = page.decode(&byte, 1).at(0).unicode();
        }
        for (int b = 0; b < 0x80; ++b)
            if (shows[b] != b)
                return std::nullopt;
        for (char32_t c : chars) {
            int spelling = -1;
            for (int b = 0; b < 256; ++b) {
                if (shows[b] != c)
                    continue;
                if (spelling >= 0)
                    return std::nullopt;
                spelling = b;
            }
            if (spelling < 0)
                return std::nullopt; // the page cannot show it: never found, as text would tell
            scan.image_ += static_cast<char>(spelling);
        }
        if (scan.fold_)
            for (int b = 0x80; b < 256; ++b) {
                const char32_t f = QChar::toCaseFolded(static_cast<char32_t>(shows[b]));
                if (f < 0x80 && literal.contains(QChar(static_cast<char16_t>(f)), Qt::CaseInsensitive))
                    scan.blinders_.push_back(std::string(1, static_cast<char>(b)));
            }
    }
    if (scan.fold_)
        for (char& c : scan.image_)
            c = foldAscii(c);
    return scan;
}

bool ByteScan::blind(const char* data, std::size_t size) const
{
    // Each sequence starts with a byte that is rare in most logs: memchr finds it quickly.
    for (const std::string& b : blinders_) {
        const char* p = data;
        const char* const end = data + size;
        while ((p = static_cast<const char*>(std::memchr(p, b[0], static_cast<std::size_t>(end - p))))) {
            if (static_cast<std::size_t>(end - p) >= b.size() && std::memcmp(p, b.data(), b.size()) == 0)
                return true;
            ++p;
        }
    }
    return false;
}

void ByteScan::setBlock(const char* data, std::size_t size)
{
    size_ = size;
    block_ = data;
    if (!fold_)
        return;
    folded_.resize(size);
    char* out = folded_.data();
    // Eight bytes at a time: per byte, bit 7 of (low 7 bits + 0x80 - 'A') says ">= 'A'", of
    // (low 7 bits + 0x80 - 'Z' - 1) says "> 'Z'"; bytes with bit 7 set (non-ASCII) stay as
    // they are. No sum carries into the next byte.
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t x;
        std::memcpy(&x, data + i, 8);
        const std::uint64_t low = x & (0x7F * kOnes);
        const std::uint64_t atLeastA = low + (0x80 - 'A') * kOnes;
        const std::uint64_t pastZ = low + (0x80 - 'Z' - 1) * kOnes;
        const std::uint64_t upper = atLeastA & ~pastZ & ~x & (0x80 * kOnes);
        x |= upper >> 2;
        std::memcpy(out + i, &x, 8);
    }
    for (; i < size; ++i)
        out[i] = foldAscii(data[i]);
    block_ = folded_.data();
}

std::size_t ByteScan::find(std::size_t from) const
{
    if (unit_ == 1)
        return findBytes(from);
    // Folding ASCII letters leaves a zero byte as it is, so an aligned hit is a hit in the text;
    // one across two code units is not.
    from += from % 2;
    std::size_t hit = findBytes(from);
    while (hit != npos && hit % 2 == 1)
        hit = findBytes(hit + 1);
    return hit;
}

std::size_t ByteScan::findBytes(std::size_t from) const
{
    if (from >= size_)
        return npos;
    const char* s = block_ + from;
    const std::size_t n = size_ - from;
    const std::size_t m = image_.size();
    std::size_t i = 0;
#ifdef __SSE2__
    // Sixteen places at a time: those whose first and last bytes are the literal's first and
    // last, then the bytes between compared (the method of generic SIMD substring search).
    if (m >= 2) {
        const __m128i first = _mm_set1_epi8(image_[0]);
        const __m128i last = _mm_set1_epi8(image_[m - 1]);
        for (; i + m - 1 + 16 <= n; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + m - 1));
            auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
            while (mask) {
                const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
                if (std::memcmp(s + i + bit + 1, image_.data() + 1, m - 2) == 0)
                    return from + i + bit;
                mask &= mask - 1;
            }
        }
    }
#endif
    const void* hit = ::memmem(s + i, n - i, image_.data(), m);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - block_) : npos;
}

} // namespace search
