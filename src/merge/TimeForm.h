#pragma once

namespace merge {

// The ways a log line starts with its time.
enum class TimeForm {
    None,
    Iso,          // 2026-12-16T09:00:00.123Z, 2026-12-16 09:00:00,123, 2026/12/16 09:00:00; within the first 64 bytes
    Syslog,       // Dec 16 09:00:00 host app[1]: (also "Dec  6"), at the start or after <PRI>
    Rfc5424,      // <34>1 2026-12-16T09:00:00.003Z host app - - - msg
    WebServer,    // [16/Dec/2026:09:00:00 +0000], within the first 128 bytes
    Epoch,        // 1765875600, 1765875600123 or 1765875600.123 at the start
};

const char* timeFormName(TimeForm form);

} // namespace merge
