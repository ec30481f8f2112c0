#include "ByteScan.h"

#include "RequiredLiteral.h"
#include "platform/CodePage.h"

#include <QChar>
#include <cstring>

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

std::optional<ByteScan> ByteScan::make(const Pattern& pattern, textlist::Encoding encoding)
{
    ByteScan scan;
    QString literal = pattern.text;
    if (pattern.regex) {
        literal = requiredLiteral(pattern.text);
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
    scan.fold_ = !pattern.matchCase;
    if (scan.fold_ && !ascii)
        return std::nullopt; // folding beyond ASCII is matched as text

    if (encoding == textlist::Encoding::Utf8) {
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
    for (const std::string& b : blinders_)
        if (::memmem(data, size, b.data(), b.size()))
            return true;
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
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        out[i] = static_cast<char>(static_cast<unsigned char>(c - 'A') < 26 ? (c | 0x20) : c);
    }
    block_ = folded_.data();
}

std::size_t ByteScan::find(std::size_t from) const
{
    if (from >= size_)
        return npos;
    const void* hit = ::memmem(block_ + from, size_ - from, image_.data(), image_.size());
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - block_) : npos;
}

} // namespace search
