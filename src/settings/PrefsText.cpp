/*
 * Holds a preferences text as a list of lines and edits single entries in it without disturbing
 * the others. The constructor splits the text and interprets the lines within the read limit;
 * these form an unbroken run at the front of the list, and readCount_ marks where it ends. Lookups
 * and edits work on that run alone, so each insertion or erasure has to move readCount_ with it.
 * Joining the lines again gives the text to write.
 */
#include "PrefsText.h"

#include <QStringDecoder>
#include <algorithm>

namespace settings {

namespace {

bool validUtf8(const std::string& text)
{
    // Stateless makes a character cut off at the end an error instead of a state kept for a next
    // call. The decoder works lazily: the conversion to QString is what runs it, so hasError()
    // means something only afterwards.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString decoded = decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return !decoder.hasError();
}

enum class LineKind { Skipped, Entry, Damaged };

LineKind readLine(std::string line, std::string& key, std::string& value)
{
    if (line.find('\0') != std::string::npos || !validUtf8(line))
        return LineKind::Damaged;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#')
        return LineKind::Skipped;
    // The first '=' divides the line, so "a=b=c" is key "a" with value "b=c". Spaces around the
    // key are not trimmed and make the line damaged.
    const auto equals = line.find('=');
    if (equals == std::string::npos || !PrefsText::validKey(line.substr(0, equals)))
        return LineKind::Damaged;
    key = line.substr(0, equals);
    value.clear();
    // Escapes are taken in pairs from the left: "x\\n" gives x, one backslash and n, as the second
    // backslash is used up with the first.
    for (std::size_t i = equals + 1; i < line.size(); ++i) {
        const char next = i + 1 < line.size() ? line[i + 1] : '\0';
        if (line[i] == '\\' && (next == '\\' || next == 'n' || next == 'r')) {
            value += next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
            ++i;
        } else {
            value += line[i]; // "\b" in a pattern written by hand means what it says
        }
    }
    return LineKind::Entry;
}

} // namespace

PrefsText::PrefsText(const std::string& text, std::size_t readBytes)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool ended = end != std::string::npos;
        if (!ended)
            end = text.size();
        // With readBytes 4, "a=1\nb=2\n" has its first line read (3 + 1 <= 4) and its second kept
        // unread (7 + 1 > 4). As end only grows, no line is read after an unread one.
        Line line{text.substr(start, end - start), std::nullopt, {}};
        // A last line without a line feed is read when the text ends within readBytes.
        const bool read = ended ? end + 1 <= readBytes : text.size() <= readBytes;
        if (read) {
            std::string key;
            switch (readLine(line.text, key, line.value)) {
            case LineKind::Entry:
                line.key = std::move(key);
                break;
            case LineKind::Damaged:
                damaged_.push_back(static_cast<int>(lines_.size()) + 1);
                break;
            case LineKind::Skipped:
                break;
            }
            ++readCount_;
        }
        lines_.push_back(std::move(line));
        start = end + 1;
    }
}

bool PrefsText::validKey(const std::string& key)
{
    if (key.empty())
        return false;
    for (char c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_'))
            return false;
    return true;
}

std::string PrefsText::entryLine(const std::string& key, const std::string& value)
{
    // A backslash is always escaped, so that older readers, which knew no other use, read it too.
    std::string line = key + '=';
    for (char c : value) {
        if (c == '\\')
            line += "\\\\";
        else if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else
            line += c;
    }
    return line;
}

PrefsText::Entries PrefsText::entries() const
{
    Entries entries;
    for (std::size_t i = 0; i < readCount_; ++i) {
        const Line& line = lines_[i];
        if (!line.key)
            continue;
        const auto same =
            std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == *line.key; });
        if (same != entries.end())
            same->second = line.value; // the last one counts
        else
            entries.emplace_back(*line.key, line.value);
    }
    return entries;
}

std::size_t PrefsText::insertionPoint() const
{
    if (!partlyRead())
        return readCount_;
    // Without a header the entry goes to the very front, and text() then puts the header before
    // it.
    return !lines_.empty() && lines_[0].text == kHeader ? 1 : 0;
}

void PrefsText::eraseEntries(const std::function<bool(const std::string& key)>& matches, std::size_t end)
{
    // Runs backwards so that erasing a line does not shift those still to be visited. end must not
    // exceed readCount_, or the count would drop for lines outside it. Damaged lines and comments
    // have no key and so stay.
    for (std::size_t i = end; i-- > 0;)
        if (lines_[i].key && matches(*lines_[i].key)) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
            --readCount_;
        }
}

void PrefsText::set(const std::string& key, const std::string& value)
{
    const auto same = [&](const std::string& k) { return k == key; };
    // key must pass validKey() for the line to be read back as an entry.
    Line line{entryLine(key, value), key, value};
    // In place of the line that counted, where the text is read to its end.
    if (!partlyRead())
        for (std::size_t i = readCount_; i-- > 0;)
            if (lines_[i].key == key) {
                if (lines_[i].value == value)
                    return; // as written by hand, if it was
                // The last of several equal keys is replaced and the earlier ones go: "a=1", "a=2"
                // set to 3 leaves one "a=3" where "a=2" stood.
                lines_[i] = std::move(line);
                eraseEntries(same, i);
                return;
            }
    eraseEntries(same, readCount_);
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertionPoint()), std::move(line));
    ++readCount_;
}

void PrefsText::remove(const std::string& key)
{
    eraseEntries([&](const std::string& k) { return k == key; }, readCount_);
}

void PrefsText::removeStartingWith(const std::string& prefix)
{
    eraseEntries([&](const std::string& k) { return k.starts_with(prefix); }, readCount_);
}

std::string PrefsText::text() const
{
    std::string text;
    // An empty text thus becomes the header line alone, and a last line that had no line feed
    // gains one.
    if (lines_.empty() || lines_[0].text != kHeader)
        text = std::string(kHeader) + '\n';
    for (const Line& line : lines_)
        text += line.text + '\n';
    return text;
}

} // namespace settings
