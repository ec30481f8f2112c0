#pragma once
#include <QString>

namespace lines {

// What the list shows (and copies, and matches) for a line whose listed bytes are gone.
inline QString goneLineMark()
{
    return QStringLiteral("[line no longer in the log]");
}

} // namespace lines
