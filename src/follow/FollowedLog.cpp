#include "FollowedLog.h"

#include "follow/TailChecksum.h"

namespace follow {

FollowedLog::FollowedLog()
{
    // A display step whose listing ran on the worker and failed is tried again at the next
    // update tick, as one that failed at once is.
    QObject::connect(&listing, &Listing::appendFailed, &listing, [this] {
        if (Status == WatchStatus::Started)
            Status = WatchStatus::Updating;
    });
}

void FollowedLog::check(const std::string& file)
{
    // The file stays open from check to check while the path names it: a stat serves the
    // existence test, the size and identity, and the sample is read from the open file.
    platform::FileStatus status;
    const platform::ReadOnlyFile* open = checkedFile_.current(file, &status);
    if (!open) {
        listed.vanished = true;
        return;
    }
    CurrentSum = TailChecksum(*open, status.size);
    // The sum alone misses a few bytes added to a big file, and any change to a tiny one.
    if (CurrentSum != PreviousSum || status.size != previousSize_ || !(status.identity == previousIdentity_))
        Status = WatchStatus::Updating;
    PreviousSum = CurrentSum;
    previousSize_ = status.size;
    previousIdentity_ = status.identity;
}

QString FollowedLog::inputNotice() const
{
    if (!input || !input->ended() || listed.ReadPos < input->size())
        return {};
    if (!input->failure().empty())
        return QString::fromLocal8Bit(input->failure()) + QStringLiteral("; what came before is listed");
    return QStringLiteral("Standard input ended");
}

} // namespace follow
