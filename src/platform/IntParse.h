#pragma once
#include <cstdint>
#include <string_view>

namespace platform {

// Parses a whole text as a 64-bit integer, or gives fallback. Accepted: leading blanks, an
// optional sign, then decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X".
// Anything else in the text (trailing blanks included), no digits, or a decimal value outside
// the 64-bit range gives fallback. Hexadecimal takes up to 16 digits, as two's complement.
std::int64_t strToInt64Def(std::string_view text, std::int64_t fallback);

} // namespace platform
