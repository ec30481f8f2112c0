#pragma once
#include <string>

namespace settings {

// How a path is kept in the preferences file, which is UTF-8: a UTF-8 path as it is, any other
// as a file URL with its other bytes percent-encoded ("file:///logs/lat%E9.log"), read back as
// the same bytes.
std::string storedFormOf(const std::string& path);
// The path a kept value names; empty for a file URL with a broken escape.
std::string storedPathFrom(const std::string& value);
// A path worth keeping: not empty, and without a line break, which nothing can open.
bool keepablePath(const std::string& path);

} // namespace settings
