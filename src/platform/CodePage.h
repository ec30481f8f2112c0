#pragma once
#include <QString>
#include <array>
#include <cstddef>
#include <string>

namespace platform {

// The Windows-style "ANSI" code page for a POSIX locale name such as "ru_RU.UTF-8" or
// "sr_RS@latin": 1251 for Cyrillic languages, 1250 for Central European ones, 1253 Greek,
// 1254 Turkish, and so on; 1252 for C, POSIX and everything not listed.
int ansiCodePageForLocale(const std::string& localeName);

// The locale this process runs in, as LC_ALL, LC_CTYPE and LANG give it (first one set).
std::string currentLocaleName();

// Converts 8-bit text of one code page to Unicode. Single-byte pages go through a table built
// once from iconv; the East Asian double-byte pages through iconv itself. A byte or sequence the
// page does not define becomes U+FFFD.
class CodePage {
public:
    explicit CodePage(int number);
    int number() const { return number_; }
    // One byte is one character (every page but the East Asian double-byte ones).
    bool singleByte() const { return singleByte_; }
    QString decode(const char* data, std::size_t size) const;

    // The page chosen from the user's locale, made on first use.
    static const CodePage& ansi();

private:
    int number_;
    bool singleByte_ = true;
    std::array<char16_t, 256> table_{};
};

} // namespace platform
