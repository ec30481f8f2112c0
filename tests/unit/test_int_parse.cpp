/*
 * Checks which strings platform::strToInt64Def accepts as decimal or hexadecimal numbers, and that
 * it returns the given default for the others.
 */
#include "platform/IntParse.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* text;
    std::int64_t expected;
};

class IntParse : public ::testing::TestWithParam<Case> {};

TEST_P(IntParse, ParsesOrFallsBack)
{
    // No valid row has the value 300, so that result always means the fallback was taken.
    EXPECT_EQ(platform::strToInt64Def(GetParam().text, 300), GetParam().expected) << '"' << GetParam().text << '"';
}

// Blanks may lead but not trail. Decimals must fit the signed range, while hexadecimal may fill
// all 64 bits: sixteen F digits give -1, and a seventeenth digit falls back.
INSTANTIATE_TEST_SUITE_P(Table, IntParse,
                         ::testing::Values(Case{"500", 500}, Case{"  42", 42}, Case{"-15", -15}, Case{"+7", 7},
                                           Case{"$1F4", 500}, Case{"$1f4", 500}, Case{"x10", 16}, Case{"X10", 16},
                                           Case{"0x10", 16}, Case{"0X1a", 26}, Case{"-$10", -16},
                                           Case{"0010", 10}, Case{"250 ", 300}, Case{"", 300}, Case{"   ", 300},
                                           Case{"abc", 300}, Case{"12a", 300}, Case{"$", 300}, Case{"0x", 300},
                                           Case{"- 5", 300}, Case{"1.5", 300}, Case{"$G1", 300},
                                           Case{"9223372036854775807", 9223372036854775807LL},
                                           Case{"-9223372036854775808", INT64_MIN},
                                           Case{"9223372036854775808", 300},
                                           Case{"$FFFFFFFFFFFFFFFF", -1}, Case{"$10000000000000000", 300}));

// The value must parse in 64 bits first; a parser limited to 32 bits would return 300 here.
TEST(IntParse, LowWordOfLargeValueIsWhatTheSettingsKeep)
{
    // 2^32 + 20: the settings keep only the low 32 bits.
    EXPECT_EQ(static_cast<std::int32_t>(platform::strToInt64Def("4294967316", 300)), 20);
}

} // namespace
