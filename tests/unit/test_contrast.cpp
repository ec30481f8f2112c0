// Contrast of text colours (WCAG 2), and the colours the list paints with in light and dark
// palettes: every text reads on what it is drawn on.
#include "desktop/Contrast.h"
#include "textlist/ListPalette.h"
#include "highlight/HighlightRules.h"

#include <QStyle>
#include <QStyleFactory>
#include <gtest/gtest.h>
#include <memory>

using desktop::contrastRatio;
using desktop::kReadableContrast;
using desktop::readableOn;

namespace {

// The painter's choice for the list's own text on another background.
QColor clearOn(const QColor& text, const QColor& back)
{
    // Same threshold as the painter's: at kTextContrast or above the wanted colour stays as given,
    // and below it the clearest colour for that background takes its place outright. This is a
    // harder switch than readableOn, which moves a colour only as far as it must.
    return contrastRatio(text, back) >= desktop::kTextContrast ? text : desktop::clearestOn(back);
}

std::string name(const QColor& c)
{
    // Gives the #rrggbb form, so a failed check names the exact colours.
    return c.name().toStdString();
}

QPalette lightPalette()
{
    // The factory hands over a new style that the caller must delete. The palette comes back by
    // value, so it outlives the style destroyed at the end of this function.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
    return fusion->standardPalette();
}

// A dark palette as desktops and users set them, tooltips included as they often come: white on white.
QPalette darkPalette()
{
    QPalette p;
    // Without a colour group, setColor sets the active, inactive and disabled colours together, so
    // no group keeps a default light colour.
    p.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(0x19, 0x19, 0x19));
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::ToolTipBase, Qt::white);
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
    p.setColor(QPalette::HighlightedText, Qt::black);
    return p;
}

// A dark desktop whose text colour is a grey too dim for its buttons.
QPalette dimDarkPalette()
{
    // Only the button face and the text change; ButtonText stays white from the dark palette. The
    // grey 0x90 on this face gives a contrast of only about 2.5, so a list that took Text
    // unchanged would fail the checks below.
    QPalette p = darkPalette();
    p.setColor(QPalette::Button, QColor(0x50, 0x50, 0x58));
    p.setColor(QPalette::Text, QColor(0x90, 0x90, 0x90));
    return p;
}

} // namespace

TEST(Contrast, RatiosOfKnownPairs)
{
    struct Case {
        QColor a, b;
        double ratio;
    };
    // The ratio is (lighter + 0.05) / (darker + 0.05) in relative luminance: black and white give
    // 1.05 / 0.05 = 21, in either order, and a colour on itself gives 1. The greys 0x77 and 0x76
    // lie on either side of 4.5, so the tolerance of 0.01 must stay small enough to tell 4.48 from
    // 4.54.
    const Case cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::black, 21.0},
        {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},
        {QColor(0x76, 0x76, 0x76), Qt::white, 4.54},
        {QColor(0xFF, 0, 0), Qt::white, 4.00},
        {QColor(0, 0, 0xFF), Qt::black, 2.44},
        {QColor(0x80, 0x80, 0x80), QColor(0x80, 0x80, 0x80), 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(contrastRatio(c.a, c.b), c.ratio, 0.01) << name(c.a) << " on " << name(c.b);
}

TEST(Contrast, ReadableOnKeepsWhatReadsAndChangesTheRestLeast)
{
    // Kept is the colour returned untouched, Moved is a shade shifted just far enough, and
    // BlackOrWhite is the fallback where no shift does better. On 0x77, for example, white gives
    // 4.48 and black about 4.69, so black is the best there is.
    enum Result { Kept, Moved, BlackOrWhite };
    struct Case {
        QColor text, back;
        Result result;
    };
    const Case cases[] = {
        {QColor(0x80, 0x80, 0x80), QColor(0xEF, 0xEF, 0xEF), Moved}, // grey on a light face: darker
        {QColor(0x80, 0x80, 0x80), QColor(0x35, 0x35, 0x35), Moved}, // grey on a dark face: lighter
        {Qt::white, QColor(0xFF, 0xB0, 0xB0), Moved},                // lighter than its light back: darker
        {Qt::black, QColor(0x20, 0x20, 0x60), Moved},                // darker than its dark back: lighter
        {QColor(0xC0, 0x10, 0x10), QColor(0x35, 0x35, 0x35), Moved}, // the warning red on a dark bar
        {Qt::white, Qt::white, Moved},
        {QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77), BlackOrWhite}, // the middle grey on itself
        {QColor(0x50, 0x50, 0x50), QColor(0x76, 0x76, 0x76), BlackOrWhite}, // black reaches only 4.7
        {Qt::black, Qt::white, Kept},
        {QColor(0x12, 0x34, 0x56), QColor(0xFF, 0xE4, 0x5C), Kept},
    };
    // Each result must reach kReadableContrast, the fallback included. Moved results are also held
    // to a band of 0.2 above kTextContrast, so a jump to an extreme fails even though it reads
    // well: black on 0xEFEFEF would give about 18.
    for (const Case& c : cases) {
        const QColor got = readableOn(c.text, c.back);
        const double ratio = contrastRatio(got, c.back);
        const std::string what = name(c.text) + " on " + name(c.back) + " gave " + name(got);
        EXPECT_GE(ratio, kReadableContrast) << what;
        switch (c.result) {
        case Kept:
            EXPECT_EQ(got, c.text) << what;
            break;
        case Moved: // no further than needed
            EXPECT_NE(got, desktop::clearestOn(c.back)) << what;
            EXPECT_GE(ratio, desktop::kTextContrast) << what;
            EXPECT_LT(ratio, desktop::kTextContrast + 0.2) << what;
            break;
        case BlackOrWhite:
            EXPECT_EQ(got, desktop::clearestOn(c.back)) << what;
            break;
        }
    }
}

// For each palette, every text the list draws against what it is drawn on, composed as the
// painter composes them.
TEST(ListInks, EveryTextReadsInLightAndDarkPalettes)
{
    const std::pair<const char*, QPalette> palettes[] = {
        {"light", lightPalette()}, {"dark", darkPalette()}, {"dim dark", dimDarkPalette()}};
    for (const auto& [paletteName, window] : palettes) {
        // The inks are taken from the button-face palette, not from the window's own, because the
        // list is drawn on the button face.
        const QPalette list = textlist::buttonFacePalette(window);
        const textlist::ListInks inks = textlist::ListInks::of(list);
        // Each entry is a label and then the text colour and the background, in that order.
        std::vector<std::pair<std::string, std::pair<QColor, QColor>>> pairs = {
            {"text", {inks.text, inks.base}},
            {"gone line and cut mark", {inks.dimmed, inks.base}},
            {"notice", {inks.noticeText, inks.noticeBack}},
        };
        // Collects each text colour a line can have before a match is marked in it, since a match
        // background may lie under any of them.
        std::vector<std::pair<std::string, QColor>> lineTexts = {{"plain", inks.text}, {"gone", inks.dimmed}};
        for (const highlight::HighlightRule& rule : highlight::defaultHighlightRules()) {
            // An invalid colour in a rule means it sets none. Without a background the line keeps
            // the list's base; without a foreground the list's own text is used and may switch to
            // the clearest colour, while a foreground the rule does set is only nudged by
            // readableOn.
            const QColor back = rule.background.isValid() ? inks.lineBack(rule.background) : inks.base;
            const QColor text = rule.foreground.isValid() ? readableOn(rule.foreground, back) : clearOn(inks.text, back);
            const std::string ruleName = rule.pattern.text.toStdString();
            pairs.push_back({"rule " + ruleName, {text, back}});
            pairs.push_back({"cut mark on rule " + ruleName, {readableOn(inks.dimmed, back), back}});
            // The adjusted colour is stored, not rule.foreground, because the match colours are
            // worked out from what the line is really painted with.
            lineTexts.push_back({ruleName, text});
        }
        for (const auto& [lineName, text] : lineTexts) {
            pairs.push_back({"match on " + lineName, {clearOn(text, inks.matchBack), inks.matchBack}});
            pairs.push_back(
                {"current match on " + lineName, {clearOn(text, inks.currentMatchBack), inks.currentMatchBack}});
        }
        // The follow mark takes its colours from the button roles of the list palette, not from
        // the inks.
        const QColor follow = readableOn(list.color(QPalette::ButtonText), list.color(QPalette::Button));
        pairs.push_back({"follow mark", {follow, list.color(QPalette::Button)}});
        // EXPECT lets the loop go on, so one run reports each unreadable pair in each palette.
        for (const auto& [what, pair] : pairs)
            EXPECT_GE(contrastRatio(pair.first, pair.second), kReadableContrast)
                << paletteName << ": " << what << ", " << name(pair.first) << " on " << name(pair.second);
    }
}

TEST(ListInks, ButtonFaceTextIsBlackOnLightAndThePalettesOnDark)
{
    EXPECT_EQ(textlist::buttonFacePalette(lightPalette()).color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(textlist::buttonFacePalette(lightPalette()).color(QPalette::Base),
              lightPalette().color(QPalette::Button));
    QPalette mid = lightPalette();
    // On 0x80 grey black gives about 5.3 and white about 3.9, so the switch to light text must
    // come at a darker face than the middle of the scale.
    mid.setColor(QPalette::Button, QColor(0x80, 0x80, 0x80)); // still reads better with black
    EXPECT_EQ(textlist::buttonFacePalette(mid).color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(textlist::buttonFacePalette(darkPalette()).color(QPalette::Text), QColor(Qt::white));
    // The list's base is the palette's Button colour, 0x353535, and not its Base, 0x191919.
    EXPECT_EQ(textlist::buttonFacePalette(darkPalette()).color(QPalette::Base), QColor(0x35, 0x35, 0x35));
}

TEST(ListInks, RuleBackgroundsTintADarkList)
{
    const textlist::ListInks light = textlist::ListInks::of(textlist::buttonFacePalette(lightPalette()));
    const textlist::ListInks dark = textlist::ListInks::of(textlist::buttonFacePalette(darkPalette()));
    for (const highlight::HighlightRule& rule : highlight::defaultHighlightRules()) {
        // Rules that set only a foreground have no background to tint.
        if (!rule.background.isValid())
            continue;
        EXPECT_EQ(light.lineBack(rule.background), rule.background);
        // A light list uses the rule's background as it is. A dark one must get a dark shade of
        // the same hue, so that a red rule still looks red.
        const QColor tinted = dark.lineBack(rule.background);
        EXPECT_FALSE(desktop::isLight(tinted)) << name(tinted);
        EXPECT_EQ(tinted.toHsl().hslHue(), rule.background.toHsl().hslHue()) << name(tinted);
    }
    EXPECT_EQ(dark.lineBack(QColor(0x40, 0x10, 0x10)), QColor(0x40, 0x10, 0x10)); // dark already
}
