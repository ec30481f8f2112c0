#pragma once
#include "BlockDigests.h"
#include "platform/FileAccess.h"

#include <memory>
#include <string>
#include <vector>

namespace lines {

// Whether copy holds the listed part of block e where the log held it.
bool copyHolds(const platform::ReadOnlyFile& copy, const BlockDigests::Expected& e);

// Looks beside the log at logPath for a rotated copy of it: a regular, uncompressed file whose
// name starts with the log's, that is not the listed file itself and holds every one of blocks;
// the most recently written first. Returns it opened, or none. Reads the folder and the
// candidates: it runs on a worker, never on the window's thread.
std::shared_ptr<const platform::ReadOnlyFile> findRotatedCopy(const std::string& logPath,
                                                              const platform::FileIdentity& listed,
                                                              const std::vector<BlockDigests::Expected>& blocks);

} // namespace lines
