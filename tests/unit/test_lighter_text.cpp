// Lighter text for the lines around filter matches: lighter, yet at least 4.5:1 on its
// background, whatever the palette or the highlight rule's colours.
#include "desktop/Contrast.h"
#include "textlist/Contrast.h"

#include <gtest/gtest.h>

using desktop::contrastRatio;
using textlist::lighterText;

TEST(LighterText, RatioOfKnownColours)
{
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
}

TEST(LighterText, LighterTextKeepsItReadable)
{
    struct Case {
        QColor text;
        QColor back;
    };
    const std::vector<Case> cases = {
        {Qt::black, Qt::white},                                  // the light palette
        {QColor(0xEE, 0xEE, 0xEE), QColor(0x2B, 0x2B, 0x2B)},    // a dark one
        {QColor(0x80, 0x00, 0x00), QColor(0xFF, 0xF4, 0xC0)},    // a rule's red on amber
        {QColor(0x10, 0x10, 0x60), QColor(0xE0, 0xF0, 0xFF)}};   // blue on light blue
    for (const Case& c : cases) {
        const QColor lighter = lighterText(c.text, c.back);
        SCOPED_TRACE(c.text.name().toStdString() + " on " + c.back.name().toStdString() + ": " +
                     lighter.name().toStdString());
        EXPECT_GE(contrastRatio(lighter, c.back), 4.5);
        // Set apart: clearly nearer the background than the text was.
        EXPECT_LT(contrastRatio(lighter, c.back), 0.8 * contrastRatio(c.text, c.back));
    }
}

TEST(LighterText, TextWithLittleContrastStaysAsItIs)
{
    const QColor grey(0x99, 0x99, 0x99);
    EXPECT_EQ(lighterText(grey, Qt::white), grey);
}
