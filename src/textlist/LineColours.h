#pragma once
#include <QColor>
#include <QString>

namespace textlist {

// What the list asks, while painting a visible line, about the colours of the whole line; an
// invalid colour leaves the list's own.
class LineColours {
public:
    virtual ~LineColours() = default;
    virtual bool colourLine(const QString& text, QColor& foreground, QColor& background) const = 0;
};

} // namespace textlist
