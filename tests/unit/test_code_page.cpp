/*
 * Checks which Windows code page is chosen for a locale name and how bytes in such a page become a
 * QString. Single-byte and double-byte pages are covered, along with undefined bytes, cut
 * sequences and embedded NULs.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace {

struct LocaleCase {
    const char* locale;
    int page;
};

class AnsiCodePage : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(AnsiCodePage, FollowsTheLanguage)
{
    EXPECT_EQ(platform::ansiCodePageForLocale(GetParam().locale), GetParam().page) << GetParam().locale;
}

// The charset after the dot does not decide: hu_HU.ISO-8859-2 still gives 1250. For two languages
// the rest of the name matters: sr_RS gives 1251 but sr_RS@latin 1250, and zh_CN gives 936 but
// zh_TW 950. C, POSIX and an empty name give 1252.
INSTANTIATE_TEST_SUITE_P(
    Table, AnsiCodePage,
    ::testing::Values(LocaleCase{"ru_RU.UTF-8", 1251}, LocaleCase{"uk_UA.UTF-8", 1251}, LocaleCase{"bg_BG", 1251},
                      LocaleCase{"sr_RS.UTF-8", 1251}, LocaleCase{"sr_RS@latin", 1250},
                      LocaleCase{"pl_PL.UTF-8", 1250}, LocaleCase{"cs_CZ", 1250}, LocaleCase{"hu_HU.ISO-8859-2", 1250},
                      LocaleCase{"el_GR.UTF-8", 1253}, LocaleCase{"tr_TR.UTF-8", 1254},
                      LocaleCase{"he_IL.UTF-8", 1255}, LocaleCase{"ar_EG.UTF-8", 1256},
                      LocaleCase{"lt_LT.UTF-8", 1257}, LocaleCase{"vi_VN", 1258}, LocaleCase{"th_TH.UTF-8", 874},
                      LocaleCase{"ja_JP.UTF-8", 932}, LocaleCase{"zh_CN.UTF-8", 936}, LocaleCase{"zh_TW.UTF-8", 950},
                      LocaleCase{"ko_KR.EUC-KR", 949}, LocaleCase{"de_DE.UTF-8", 1252},
                      LocaleCase{"en_US.UTF-8", 1252}, LocaleCase{"C", 1252}, LocaleCase{"POSIX", 1252},
                      LocaleCase{"C.UTF-8", 1252}, LocaleCase{"", 1252}));

TEST(CodePage, DecodesEightBitTextThroughItsTable)
{
    const platform::CodePage cyrillic(1251);
    // Six bytes above 0x7F become six letters and the three ASCII bytes stay, nine characters in
    // all.
    EXPECT_EQ(cyrillic.decode("\xCF\xF0\xE8\xE2\xE5\xF2 ok", 9), QString::fromUtf8("Привет ok"));
    // 0x98 is undefined in 1251; 0x80 is the euro sign in 1252.
    EXPECT_EQ(cyrillic.decode("\x98", 1), QString(QChar(0xFFFD)));
    EXPECT_EQ(platform::CodePage(1252).decode("\x80\xE9", 2), QString::fromUtf8("€é"));
}

TEST(CodePage, DecodesDoubleByteTextAndReplacesBrokenSequences)
{
    const platform::CodePage japanese(932);
    // Each pair of bytes is one character. The last byte, 0x7B, would be an ASCII brace if it were
    // read without its lead byte.
    EXPECT_EQ(japanese.decode("\x93\xfa\x96\x7b", 4), QString::fromUtf8("日本"));
    // A lead byte cut off at the end becomes one replacement; the text before it stays.
    EXPECT_EQ(japanese.decode("A\x93", 2), QString::fromUtf8("A\uFFFD"));
}

TEST(CodePage, KeepsNulAndAsciiAsTheyAre)
{
    // The length of 3 is needed: built from the literal alone, the string would stop at the NUL.
    const std::string bytes("a\0b", 3);
    EXPECT_EQ(platform::CodePage(1252).decode(bytes.data(), bytes.size()), QStringView(u"a\u0000b", 3).toString());
}

} // namespace
