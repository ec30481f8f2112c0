/*
 * Turns a save request into a LatestJob job that shares ownership of its writer and forwards
 * percent progress.
 */
#include "ShownLinesSaver.h"

namespace search {

void ShownLinesSaver::start(SaveRequest request)
{
    auto writer = std::make_shared<ShownLinesWriter>(std::move(request));
    LatestJob::start([writer](const std::atomic<bool>& cancel, const Report& report) {
        return writer->run(cancel, [&report](int percent) { report(std::move(percent)); });
    });
}

} // namespace search
