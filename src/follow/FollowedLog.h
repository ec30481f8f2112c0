#pragma once
#include "follow/DisplayStep.h"
#include "follow/WatchStatus.h"
#include "follow/Listing.h"
#include "platform/InputSpool.h"
#include "platform/KeptOpenFile.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <string>

namespace follow {

// One followed log, knowing no widgets: which file it follows, how far it has been listed, its
// watch status, what the change check saw last, and its listing, which the display step fills and
// the window's list shows. The window holds one and drives it with its handlers.
class FollowedLog {
public:
    FollowedLog();
    FollowedLog(const FollowedLog&) = delete;
    FollowedLog& operator=(const FollowedLog&) = delete;

    std::string TargetLog;
    WatchStatus Status = WatchStatus::Idle;
    std::int32_t CurrentSum = 0;
    std::int32_t PreviousSum = 0;
    ReadState listed; // ReadPos and the identity of the file it counts in
    Listing listing;  // what is listed of it
    // Standard input, followed in place of TargetLog while set; TargetLog stays what
    // Skarvel.conf stores.
    std::unique_ptr<platform::InputSpool> input;

    // What is read: the spool of standard input while it is followed, else file (TargetLog
    // resolved).
    std::string readFile(const std::string& file) const { return input ? input->path() : file; }
    // What the list should say once standard input has ended and all of it is listed (that it
    // ended, or why it could not be read on); empty before, and when no input is followed.
    QString inputNotice() const;

    // The change check on file (TargetLog resolved): "updating" when the sample, the size or
    // the file itself differs from the last check. A missing file only marks the listing as
    // vanished. Opening or reading the file throws PlatformError.
    void check(const std::string& file);
    // Lets go of the file the checks keep open (a stopped watch should not hold a deleted log).
    void releaseCheckedFile() { checkedFile_.release(); }

private:
    // What the previous check saw besides the sum: a change of size or of file also counts.
    std::int64_t previousSize_ = -1;
    platform::FileIdentity previousIdentity_;
    // The file the checks sample, kept open between them while watching.
    platform::KeptOpenFile checkedFile_;
};

} // namespace follow
