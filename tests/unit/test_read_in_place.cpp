// Listed bytes read where they lie in a mapping of the file: the mapping reads the file, and
// once the file shrinks, NUL bytes past its end instead of ending the program; a listed log's
// times read in place are the times read from copied bytes, whatever happens to the file
// meanwhile (changed in place, truncated while its lines are timed, with or without its listed
// bytes kept), in either encoding.
#include "TestFiles.h"
#include "lines/FileLines.h"
#include "merge/ListedTimes.h"
#include "platform/FileAccess.h"
#include "platform/MappedRange.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string numbered(int lines)
{
    std::string out;
    for (int i = 0; i < lines; ++i)
        out += "byte " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 89), '-') + "\n";
    return out;
}

} // namespace

TEST(MappedRange, ReadsTheFileAndNulBytesPastTheEndOnceItShrinks)
{
    TestFolder folder;
    const std::string bytes = numbered(20000); // about 1 MB
    const std::string path = folder.write("mapped.log", bytes);
    const platform::ReadOnlyFile file(path);
    const std::string other = folder.write("other.log", bytes);
    const platform::ReadOnlyFile untouched(other);

    const std::int64_t from = 70001; // not at a page's start
    const auto length = bytes.size() - static_cast<std::size_t>(from);
    const auto mapped = file.mapRange(from, length);
    const auto kept = untouched.mapRange(0, bytes.size());
    ASSERT_TRUE(mapped && kept);
    EXPECT_EQ(std::string(mapped->data(), length), bytes.substr(static_cast<std::size_t>(from)));
    EXPECT_FALSE(mapped->faulted());

    const std::size_t shrunk = bytes.size() / 2;
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(shrunk)), 0);
    const std::string read(mapped->data(), length); // reading past the new end does not end the program
    const std::size_t before = shrunk - static_cast<std::size_t>(from);
    EXPECT_EQ(read.substr(0, before), bytes.substr(static_cast<std::size_t>(from), before));
    EXPECT_EQ(read.substr(before), std::string(length - before, '\0'));
    EXPECT_TRUE(mapped->faulted());
    EXPECT_EQ(std::string(kept->data(), bytes.size()), bytes);
    EXPECT_FALSE(kept->faulted());

    EXPECT_FALSE(file.mapRange(0, 0));
    EXPECT_FALSE(platform::MappedRange::map(-1, 0, 4096));
}

namespace {

// What happens to a listed log while, or before, its lines are timed.
enum class Change { None, RewrittenInPlace, TruncatedWhileTimed, EmptiedWhileTimed };

struct TimesCase {
    const char* name;
    Change change;
    bool keptInMemory; // the listing keeps its listed bytes (else only the file holds them)
    platform::Encoding encoding;
};

void PrintTo(const TimesCase& c, std::ostream* os)
{
    *os << c.name;
}

// A log of time-stamped lines, a stack trace now and then, in the case's encoding; and the
// times of its lines as a recogniser finds them in each line alone.
struct TimedLog {
    std::string bytes;
    std::vector<std::optional<std::int64_t>> times;
};

TimedLog timedLog(platform::Encoding encoding, const merge::TimeContext& context)
{
    TimedLog log;
    const auto two = [](int n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    for (int i = 0; i < 12000; ++i) {
        std::string line = "2026-12-16 " + two(9 + i / 3600) + ":" + two(i / 60 % 60) + ":" + two(i % 60) + "." +
                           std::to_string(100 + i % 900) + "+01:00 request " + std::to_string(i);
        if (i % 13 == 0)
            line = "    at Handler.run(Handler.java:" + std::to_string(i) + ")";
        log.times.push_back(merge::TimeRecogniser(context).timeOf(line));
        line += "\n";
        if (encoding == platform::Encoding::Utf16Le)
            for (const char c : line)
                log.bytes += std::string {c, '\0'};
        else
            log.bytes += line;
    }
    return log;
}

// The times of every line of the log, listed and changed as the case says, read in place or
// from copied bytes.
std::vector<std::optional<std::int64_t>> timesOf(const TimesCase& c, const TimedLog& log, bool inPlace,
                                                 const merge::TimeContext& context)
{
    TestFolder folder;
    const std::string path = folder.write("app.log", log.bytes);
    lines::FileLines list;
    if (!c.keptInMemory)
        list.setKeptBytes(0);
    {
        const platform::ReadOnlyFile file(path);
        std::int64_t reached = 0;
        list.append(file, 0, file.size(), c.encoding, reached);
    }
    if (!inPlace) // a file whose reads a test injects is never mapped
        platform::setReadFault([](const std::string&, std::int64_t) { return 0; });
    if (c.change == Change::RewrittenInPlace) {
        std::string changed = log.bytes;
        for (std::size_t i = 300'000; i < 310'000; ++i)
            if (changed[i] >= '0' && changed[i] <= '8')
                ++changed[i];
        folder.write("app.log", changed);
    }
    merge::ListedTimes times(list.snapshot(), context);
    std::vector<std::optional<std::int64_t>> out;
    for (std::int64_t line = 0; line < times.lineCount(); ++line) {
        if (line == times.lineCount() / 3 && c.change == Change::TruncatedWhileTimed) {
            EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(log.bytes.size() / 2)), 0);
        }
        if (line == times.lineCount() / 3 && c.change == Change::EmptiedWhileTimed) {
            EXPECT_EQ(::truncate(path.c_str(), 0), 0);
        }
        out.push_back(times.timeOf(line));
    }
    platform::setReadFault({});
    return out;
}

class ReadInPlace : public ::testing::TestWithParam<TimesCase> {};

} // namespace

TEST_P(ReadInPlace, GivesTheTimesOfCopiedBytes)
{
    const TimesCase& c = GetParam();
    const merge::TimeContext context {1797422400, 0};
    const TimedLog log = timedLog(c.encoding, context);
    const auto inPlace = timesOf(c, log, true, context);
    const auto copied = timesOf(c, log, false, context);
    ASSERT_EQ(inPlace.size(), log.times.size());
    EXPECT_EQ(inPlace, copied);
    // Kept listed bytes give every line its listed time; unkept, the lines the file no longer
    // holds have none, and the others theirs.
    std::size_t timed = 0;
    for (std::size_t i = 0; i < log.times.size(); ++i) {
        if (c.keptInMemory || c.change == Change::None || inPlace[i]) {
            ASSERT_EQ(inPlace[i], log.times[i]) << "line " << i;
        }
        timed += inPlace[i].has_value();
    }
    if (!c.keptInMemory && c.change != Change::None) {
        EXPECT_LT(timed, std::count_if(log.times.begin(), log.times.end(), [](const auto& t) { return t.has_value(); }));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ReadInPlace,
    ::testing::Values(TimesCase {"unchanged", Change::None, true, platform::Encoding::Utf8},
                      TimesCase {"unchanged, UTF-16", Change::None, true, platform::Encoding::Utf16Le},
                      TimesCase {"rewritten in place, kept", Change::RewrittenInPlace, true, platform::Encoding::Utf8},
                      TimesCase {"rewritten in place, not kept", Change::RewrittenInPlace, false, platform::Encoding::Utf8},
                      TimesCase {"truncated while timed, kept", Change::TruncatedWhileTimed, true, platform::Encoding::Utf8},
                      TimesCase {"truncated while timed, not kept", Change::TruncatedWhileTimed, false, platform::Encoding::Utf8},
                      TimesCase {"emptied while timed, not kept, UTF-16", Change::EmptiedWhileTimed, false,
                                 platform::Encoding::Utf16Le}),
    [](const ::testing::TestParamInfo<TimesCase>& param) {
        std::string name;
        for (const char* p = param.param.name; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });
