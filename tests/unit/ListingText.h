#pragma once
#include "follow/Listing.h"
#include "textlist/LineText.h"

#include <QStringList>
#include <cstdint>

// A listed line's text as the list shows it (escapes hidden, at most as many bytes as it shows),
// read straight from the listing, as the list reads it: listed bytes found gone are reported.
inline QString shownLine(follow::Listing& listing, std::int64_t line)
{
    constexpr std::size_t kShownBytes = 16 * 1024;
    const QString text = textlist::shownText(listing.lineText(line, kShownBytes), terminal::Escapes::Hidden);
    listing.reportGoneBytes();
    return text;
}

inline QStringList shownLines(follow::Listing& listing)
{
    QStringList out;
    for (std::int64_t i = 0; i < listing.lineCount(); ++i)
        out << shownLine(listing, i);
    return out;
}
