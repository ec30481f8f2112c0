#pragma once
#include <QString>
#include <cstddef>
#include <string>

namespace platform {

// Decodes UTF-16 in the given byte order. A lone surrogate becomes U+FFFD, and so does a final
// odd byte. With keepIncompleteTail false, a final odd byte or a final high surrogate is left out
// instead, for text whose writer has not finished the character yet.
QString decodeUtf16(const char* data, std::size_t size, bool bigEndian, bool keepIncompleteTail = true);

// The text as UTF-16 bytes in the given byte order.
std::string encodeUtf16(const QString& text, bool bigEndian);

} // namespace platform
