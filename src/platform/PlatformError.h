#pragma once
#include <stdexcept>
#include <string>

namespace platform {

// An operating-system failure (open, read, write) carrying a text a person can act on:
// what was attempted, on which path, and the system's reason.
class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Builds "<what> <path>: <strerror(err)>" and throws it.
[[noreturn]] void throwSystemError(const std::string& what, const std::string& path, int err);

} // namespace platform
