#include "platform/Utf8.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    std::string bytes;
    const char16_t* expected;
};

class Utf8 : public ::testing::TestWithParam<Case> {};

TEST_P(Utf8, OneReplacementPerBadSequence)
{
    const Case& c = GetParam();
    EXPECT_EQ(platform::decodeUtf8(c.bytes.data(), c.bytes.size()), QString::fromUtf16(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf8,
    ::testing::Values(Case{"plain", u"plain"}, Case{"\xD0\xBF\xD1\x80", u"пр"}, Case{"\xE2\x82\xAC", u"€"},
                      Case{"\xF0\x9F\x98\x80", u"\U0001F600"},
                      Case{"a\xFF" "b", u"a\uFFFDb"},                  // byte that never starts a sequence
                      Case{"a\x80\x80" "b", u"a\uFFFD\uFFFDb"},        // stray continuation bytes
                      Case{"\xC0\xAF", u"\uFFFD\uFFFD"},               // overlong
                      Case{"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},     // surrogate
                      Case{"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
                      Case{"\xE2\x82" "x", u"\uFFFDx"},                // cut-off sequence, then text
                      Case{"x\xE2\x82", u"x\uFFFD"}));                 // cut off at the end

TEST(Utf8, UnfinishedTailIsLeftOutWhenTheWriterMayComplete)
{
    EXPECT_EQ(platform::decodeUtf8("ab\xE2\x82", 4, false), QString("ab"));
    // Only a valid start is held back; an invalid one still shows.
    EXPECT_EQ(platform::decodeUtf8("ab\xE2x", 4, false), QString::fromUtf16(u"ab\uFFFDx"));
}

} // namespace
