#pragma once
#include "TimeBuckets.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <cstdint>
#include <vector>

namespace textlist {
class LogView;
}

namespace timeline {

// What the timeline chart shows and acts on: a list's lines counted by time and by the class of
// line (the highlight rule that coloured it), the classes' colours and names, and the list a
// bar's first line is in. One log's Timeline and the merged view's MergedTimeline are both one.
class TimelineModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The list the buckets' first lines are lines (rows) of.
    virtual textlist::LogView* view() const = 0;
    // Counts only while active; turned active, it brings itself up to date.
    virtual void setActive(bool active) = 0;
    virtual bool isActive() const = 0;
    // Counts every line again (the rules changed).
    virtual void recount() = 0;

    virtual const TimeBuckets& buckets() const = 0;
    virtual bool isCounting() const = 0;
    // A count was made over the lines as they are now (or as they were before the lines appended since).
    virtual bool hasCounted() const = 0;

    // The colour and name of each class of line: 0 the lines no rule coloured, then each rule's.
    const std::vector<QColor>& colours() const { return colours_; }
    const std::vector<QString>& names() const { return names_; }
    // The offset from UTC local time had at the count, which aligns the buckets.
    std::int64_t localOffset() const { return offset_; }
    // A time as the chart tells it: "2026-12-16 09:30", with seconds where asked.
    QString timeText(std::int64_t micros, bool withSeconds) const;

    // Whether dragging across bars narrows the list to their time range (filterTo).
    virtual bool narrowsByTime() const { return false; }
    // Narrows the list to the lines of times [fromMicros, toMicros); may find them on a worker,
    // meanwhile narrowing.
    virtual void filterTo(std::int64_t fromMicros, std::int64_t toMicros);
    virtual bool isNarrowing() const { return false; }

signals:
    void changed();
    // Narrowing has taken longer than half a second (busy), or has ended after that.
    void narrowingBusy(bool busy);

protected:
    std::vector<QColor> colours_;
    std::vector<QString> names_;
    std::int64_t offset_ = 0;
};

} // namespace timeline
