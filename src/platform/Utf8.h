#pragma once
#include <QString>
#include <cstddef>

namespace platform {

// Decodes UTF-8. Each ill-formed sequence (the longest start of a valid sequence, or one byte)
// becomes one U+FFFD; overlong forms, surrogates and values past U+10FFFF are ill-formed.
// With keepIncompleteTail false, a valid but unfinished sequence at the very end is left out
// instead, for text whose writer has not finished the character yet.
QString decodeUtf8(const char* data, std::size_t size, bool keepIncompleteTail = true);

} // namespace platform
