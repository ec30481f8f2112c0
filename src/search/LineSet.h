#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace search {

// The matching line numbers of a search, ascending, added at the end. A line number is kept as
// 32 bits above the base of its chunk (a new chunk starts every 2^32 lines), so a million
// matches take 4 MB, and at most 8 while a vector grows.
class LineSet {
public:
    void clear() { chunks_.clear(); }
    // line must be greater than every line held.
    void append(std::int64_t line);
    // Forgets every line at or after line.
    void eraseFrom(std::int64_t line);

    std::size_t size() const;
    bool empty() const { return chunks_.empty(); }
    std::int64_t at(std::size_t index) const;
    // Index of the first line >= line (size() if none).
    std::size_t lowerBound(std::int64_t line) const;
    std::int64_t back() const { return at(size() - 1); }

    std::size_t memoryBytes() const;

private:
    struct Chunk {
        std::int64_t base;
        std::size_t before; // lines held by the chunks in front of this one
        std::vector<std::uint32_t> lines;
    };
    std::vector<Chunk> chunks_;
};

} // namespace search
