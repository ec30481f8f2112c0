#pragma once

namespace textlist {

// How a stretch of the file's bytes becomes text: the locale's 8-bit code page, or UTF-8.
enum class Encoding { Ansi, Utf8 };

} // namespace textlist
