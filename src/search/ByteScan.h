#pragma once
#include "Pattern.h"
#include "platform/Encoding.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace search {

// Finds a literal in raw bytes, standing in for matching the text those bytes show: the
// literal's image in the encoding (UTF-8, UTF-16 or the code page's bytes) is searched with memmem, on
// ASCII-folded bytes when case does not matter. It exists only where a hit in the bytes is
// exactly a match in the shown text (see make()), apart from two things the caller handles:
// a hit past the part of a line that is shown does not count, and a block for which blind()
// says yes must be matched as text.
//
// For a regular expression it finds the literal every match contains; each hit is then only a
// candidate line that the expression itself must confirm (verifies()).
class ByteScan {
public:
    // None when bytes cannot stand for the text: a literal holding control symbols, U+FFFD or
    // raw control characters, non-ASCII letters without Match case (or under an inline (?i)),
    // a character the code page spells in more than one way, a double-byte code page, or a
    // regex with no required literal.
  static std::optional<ByteScan> make(const Pattern& pattern, platform::Encoding encoding);

  bool verifies() const { return verifies_; }
  std::size_t length() const { return image_.size(); }

  // Whether the bytes hold a character that folds to a letter of the literal but is not
  // ASCII (the Kelvin sign folds to k): the folded-byte search cannot see those.
  bool blind(const char* data, std::size_t size) const;

  // Sets the block that find() searches (folding it when case does not matter).
  void setBlock(const char* data, std::size_t size);
  // Offset in the block of the first hit at or after from; npos if none. For UTF-16 the block
  // starts at a code unit and only hits at a unit count.
  std::size_t find(std::size_t from) const;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    std::size_t findBytes(std::size_t from) const;

    std::string image_;
    std::size_t unit_ = 1;
    bool fold_ = false;
    bool verifies_ = false;
    std::vector<std::string> blinders_; // byte sequences blind() looks for
    const char* block_ = nullptr;
    std::size_t size_ = 0;
    std::vector<char> folded_;
};

} // namespace search
