#pragma once
#include <QString>

namespace follow {

// Where watching one log stands: the one state that the Watch button, the caption and both
// timers' ticks read.
enum class WatchStatus {
    Idle,     // not watched
    Started,  // watched, the list up to date
    Updating, // watched, the change check saw a change the list has not taken yet
};

inline bool isWatched(WatchStatus status)
{
    return status != WatchStatus::Idle;
}

// The word the caption shows for it: "idle", "started" or "updating".
inline QString statusWord(WatchStatus status)
{
    switch (status) {
    case WatchStatus::Started:
        return QStringLiteral("started");
    case WatchStatus::Updating:
        return QStringLiteral("updating");
    case WatchStatus::Idle:
        break;
    }
    return QStringLiteral("idle");
}

} // namespace follow
