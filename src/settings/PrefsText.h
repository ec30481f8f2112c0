#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace settings {

// The text of a preferences file, kept line by line so that writing it back changes only the
// lines of the entries changed: comments, lines that cannot be read and whatever lies beyond the
// part that is read stay exactly as they were.
//
// A line is "key=value" (a key is letters, digits, '.', '-' and '_'), blank, or a comment
// starting with '#'. In values a backslash escapes a backslash (\\), a line feed (\n) and a
// carriage return (\r); any other backslash stands for itself. A line that is not UTF-8, holds a
// NUL or is none of those cannot be read: it counts as damage.
class PrefsText {
public:
    using Entries = std::vector<std::pair<std::string, std::string>>;
    static constexpr const char* kHeader = "# Skarvel preferences";

    // Only the lines that end within the first readBytes bytes are read; the rest is kept.
    PrefsText(const std::string& text, std::size_t readBytes);

    // The entries read, in file order; of a repeated key the last one counts.
    Entries entries() const;
    // Numbers (from 1) of the lines read that cannot be read, as they were in the text given.
    const std::vector<int>& damagedLines() const { return damaged_; }
    // Whether the text goes on beyond the part read.
    bool partlyRead() const { return readCount_ < lines_.size(); }

    void set(const std::string& key, const std::string& value);
    void remove(const std::string& key);
    void removeStartingWith(const std::string& prefix);

    // The text to write: the header line first, every line ended by a line feed.
    std::string text() const;

    static bool validKey(const std::string& key);
    // One entry as its line, without the line feed.
    static std::string entryLine(const std::string& key, const std::string& value);

private:
    struct Line {
        std::string text; // as in the file, without its line feed
        std::optional<std::string> key; // for an entry
        std::string value;
    };

    // Where a new entry goes: after the last line read, or, in a text read only in part, right
    // after the header, so that it is within the part read next time.
    std::size_t insertionPoint() const;
    // Drops the entries among the first end lines whose key matches.
    void eraseEntries(const std::function<bool(const std::string& key)>& matches, std::size_t end);

    std::vector<Line> lines_;
    std::size_t readCount_ = 0;
    std::vector<int> damaged_;
};

} // namespace settings
