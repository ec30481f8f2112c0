/*
 * Formats times in the fixed offset of the count, and gives models that cannot narrow by time a
 * filterTo that does nothing.
 */
#include "TimelineModel.h"

#include <QDateTime>
#include <QTimeZone>

namespace timeline {

QString TimelineModel::timeText(std::int64_t micros, bool withSeconds) const
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(micros / 1000, QTimeZone(static_cast<int>(offset_)));
    return t.toString(withSeconds ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("yyyy-MM-dd HH:mm"));
}

void TimelineModel::filterTo(std::int64_t, std::int64_t) {}

} // namespace timeline
