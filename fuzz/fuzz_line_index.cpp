// Any bytes, listed in any pieces, in either encoding: the list holds exactly the file's lines
// (split at LF, CR LF as one break), each decoded as one decoding of the whole line gives it;
// a UTF-8 byte order mark at the start is no text.
#include "FuzzInput.h"
#include "lines/FileLines.h"
#include "platform/CodePage.h"
#include "platform/FileAccess.h"
#include "platform/Utf8.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ReferenceLines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first byte chooses the encoding and the piece size; the rest is the file.
    const bool utf8 = data[0] & 1;
    const std::size_t piece = 1 + (data[0] >> 1);
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string path = writeFuzzInput("input.log", bytes.data(), bytes.size());

    const platform::ReadOnlyFile file(path);
    lines::FileLines lines;
    const platform::Encoding encoding = utf8 ? platform::Encoding::Utf8 : platform::Encoding::Ansi;
    std::int64_t reached = 0;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        if (lines.append(file, static_cast<std::int64_t>(at), static_cast<std::int64_t>(std::min(bytes.size(), at + piece)),
                         encoding, reached) < 0)
            std::abort();

    // A UTF-8 file's byte order mark is not listed.
    const bool marked = utf8 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    const std::string text = marked ? bytes.substr(3) : bytes;
    const std::vector<std::string> expected = referenceLines(text);
    if (lines.lineCount() != static_cast<std::int64_t>(expected.size()))
        std::abort();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Only the open last line may end in a character still being written; a CR after it
        // shows that it is broken.
        const bool last = i + 1 == expected.size() && !text.empty() && text.back() != '\n' && text.back() != '\r';
        const QString want = utf8 ? platform::decodeUtf8(expected[i].data(), expected[i].size(), !last)
                                  : platform::CodePage::ansi().decode(expected[i].data(), expected[i].size());
        const lines::ListedLine line = lines.lineText(static_cast<std::int64_t>(i), 1 << 20);
        if (line.gone || line.text != want)
            std::abort();
    }
    return 0;
}
