#pragma once

namespace platform {

// How a stretch of a file's bytes becomes text: the locale's 8-bit code page, or UTF-8.
enum class Encoding { Ansi, Utf8 };

} // namespace platform
