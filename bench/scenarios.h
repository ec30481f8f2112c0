#pragma once
// The benchmark's scenarios, a group to a file; main runs those --scenarios names.
#include "common.h"

#include <string>

namespace bench {

// open_scroll.cpp: the first listing, random jumps painted (the overview strip, wrapped lines),
// the first listing cold, and a log of any size opened at once.
void benchOpenAndScroll(const Options& o, const std::string& log);
void benchCold(const std::string& log);
void benchInstant(Options o);
// The window as on a first start over log (see instant), before the open scenario.
void benchFirstStart(const Options& o, const std::string& log);

// watching.cpp: the change check, following a fast writer, idle watching, time to screen.
void benchCheck(const std::string& log);
void benchCheckTick(const Options& o, const std::string& log);
void benchFollow(const Options& o);
void benchIdle(const Options& o, const std::string& log);
void benchLatency(const Options& o, int checkMs, int updateMs, double rate);

// search_filter_save.cpp: the find bar, the filter (also while following), Save shown lines.
void benchSearch(const Options& o, const std::string& log);
void benchFilter(const Options& o, const std::string& log);
void benchFollowFiltered(const Options& o);
void benchSave(const Options& o, const std::string& log);

// times_timeline.cpp: the times of lines in each form, go to time, the timeline's count.
void benchTimes(const Options& o);
void benchGoToTime(const Options& o);
void benchTimeline(const Options& o);

// merge.cpp: the merged order, the merged view, following it.
void benchMerge(const Options& o);
void benchMergedView(const Options& o);
void benchFollowMerged(const Options& o);

// compressed_input.cpp: compressed logs, standard input.
void benchCompressed(const Options& o, const std::string& log);
void benchInput(const Options& o, const std::string& log);

// stalls.cpp: the longest event-loop stall while the window lists a gzip log, takes a big append
// in one display step, copies all of the log, relists one merged log, goes to a time and drags
// across the timeline (those two alone: benchTimeStalls).
void benchStalls(const Options& o, const std::string& log);
void benchTimeStalls(const Options& o);
// Only the stalls of Ctrl+A, Ctrl+C (of the whole log, and of the most a copy takes).
void benchCopyStall(const Options& o, const std::string& log);

} // namespace bench
