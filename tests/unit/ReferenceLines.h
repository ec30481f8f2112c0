#pragma once
#include <string>
#include <vector>

// The lines of a log the plain way, to check the index against: split at LF, a CR before the
// LF dropped, a final unterminated line kept (without a CR it may end with).
inline std::vector<std::string> referenceLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t lf = bytes.find('\n', start);
        const std::size_t stop = lf == std::string::npos ? bytes.size() : lf;
        std::string line = bytes.substr(start, stop - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        if (lf == std::string::npos)
            break;
        start = lf + 1;
    }
    return lines;
}
