/*
 * Reads the number with one index that moves past blanks, sign and hexadecimal prefix, then over
 * the digits to the text's end. The magnitude is built unsigned and negated last, so no step
 * overflows a signed type.
 */
#include "IntParse.h"

#include <limits>

namespace platform {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::int64_t strToInt64Def(std::string_view text, std::int64_t fallback)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }

    bool hex = false;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Empty or blank text ends here, and so does a bare sign or prefix such as "-" or "0x".
    if (i == text.size())
        return fallback;

    std::uint64_t value = 0;
    if (hex) {
        // Sixteen digits fill 64 bits, so the loop needs no overflow check; leading zeros count
        // too.
        if (text.size() - i > 16)
            return fallback;
        for (; i < text.size(); ++i) {
            const int d = hexDigit(text[i]);
            if (d < 0)
                return fallback;
            value = value * 16 + static_cast<unsigned>(d);
        }
        const auto result = static_cast<std::int64_t>(value);
        // "$FFFFFFFFFFFFFFFF" gives -1, and with a minus sign before it 1.
        return negative ? static_cast<std::int64_t>(0 - value) : result;
    }

    // The magnitude may reach 2^63 for the most negative value.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63
                                         : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return fallback;
        const unsigned d = static_cast<unsigned>(c - '0');
        // Tested before multiplying: for a last digit 8, (9223372036854775807 - 8) / 10 is
        // 922337203685477579, so 9223372036854775808 is refused unless negative.
        if (value > (limit - d) / 10)
            return fallback;
        value = value * 10 + d;
    }
    return negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
}

} // namespace platform
