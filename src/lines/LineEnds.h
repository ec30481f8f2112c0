#pragma once
#include "platform/Encoding.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace lines {

// Where lines end in listed bytes: at each LF byte, or in UTF-16 text at each 16-bit LF code
// unit (a 0x0A byte inside another unit ends no line). The bytes handed in start at a code
// unit; positions are of a line end's first byte.
class LineEnds {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    LineEnds() = default;
    explicit LineEnds(platform::Encoding encoding)
        : width_(platform::isUtf16(encoding) ? 2 : 1), bigEndian_(encoding == platform::Encoding::Utf16Be)
    {
    }

    // Bytes a code unit takes, and so a line end.
    std::size_t width() const { return width_; }
    bool wide() const { return width_ == 2; }
    bool bigEndian() const { return bigEndian_; }
    bool operator==(const LineEnds& other) const { return width_ == other.width_ && bigEndian_ == other.bigEndian_; }

    // Whether the code unit whose bytes are a, b is the character c.
    bool unitIs(char a, char b, char c) const
    {
        return bigEndian_ ? a == 0 && b == c : a == c && b == 0;
    }
    // Whether the code unit at data is c (data holds at least width() bytes).
    bool is(const char* data, char c) const { return width_ == 1 ? *data == c : unitIs(data[0], data[1], c); }

    // The first line end in [from, size) (from at a code unit); npos if none.
    std::size_t find(const char* data, std::size_t from, std::size_t size) const
    {
        if (width_ == 1) {
            const auto* lf = from < size ? static_cast<const char*>(std::memchr(data + from, '\n', size - from)) : nullptr;
            return lf ? static_cast<std::size_t>(lf - data) : npos;
        }
        // The 0x0A byte is the unit's first (little-endian) or second byte.
        const std::size_t low = bigEndian_ ? 1 : 0;
        std::size_t at = from + low;
        while (at < size) {
            const auto* p = static_cast<const char*>(std::memchr(data + at, '\n', size - at));
            if (!p)
                return npos;
            const auto i = static_cast<std::size_t>(p - data);
            const std::size_t unit = i - low;
            if ((unit - from) % 2 == 0 && unit + 1 < size && data[unit + (1 - low)] == 0)
                return unit;
            at = i + 1;
        }
        return npos;
    }
    // The last line end in [0, size); npos if none.
    std::size_t findLast(const char* data, std::size_t size) const
    {
        if (width_ == 1) {
            const auto* lf = size ? static_cast<const char*>(::memrchr(data, '\n', size)) : nullptr;
            return lf ? static_cast<std::size_t>(lf - data) : npos;
        }
        std::size_t before = size - size % 2; // whole units only
        while (before >= 2) {
            const auto* p = static_cast<const char*>(::memrchr(data, '\n', before));
            if (!p)
                return npos;
            const auto i = static_cast<std::size_t>(p - data);
            const std::size_t unit = i - i % 2;
            if (unitIs(data[unit], data[unit + 1], '\n'))
                return unit;
            before = i;
        }
        return npos;
    }
    // How many line ends [from, size) holds.
    std::int64_t count(const char* data, std::size_t from, std::size_t size) const
    {
        std::int64_t n = 0;
        for (std::size_t at = find(data, from, size); at != npos; at = find(data, at + width_, size))
            ++n;
        return n;
    }
    // Whether [0, size) ends with a line end.
    bool endsWithOne(const char* data, std::size_t size) const
    {
        return size >= width_ && size % width_ == 0 && is(data + size - width_, '\n');
    }
    // size without a final CR (the CR of a CR LF).
    std::size_t withoutCr(const char* data, std::size_t size) const
    {
        return size >= width_ && size % width_ == 0 && is(data + size - width_, '\r') ? size - width_ : size;
    }

    // The text's ASCII characters one byte each, every other code unit as DEL: enough for
    // what reads bytes as ASCII (times), kept in out when the text is UTF-16.
    std::string_view ascii(const char* data, std::size_t size, std::string& out) const
    {
        if (width_ == 1)
            return {data, size};
        out.resize(size / 2);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const char a = data[2 * i];
            const char b = data[2 * i + 1];
            const char unit = bigEndian_ ? b : a;
            const bool isAscii = (bigEndian_ ? a : b) == 0 && static_cast<unsigned char>(unit) < 0x80;
            out[i] = isAscii ? unit : '\x7F';
        }
        return out;
    }

private:
    std::size_t width_ = 1;
    bool bigEndian_ = false;
};

} // namespace lines
