// Highlight rules: their one-line form in the preferences file, which rule colours a line,
// and reading them back from the file.
#include "TestFiles.h"
#include "highlight/HighlightPrefs.h"
#include "highlight/HighlightRules.h"

#include <gtest/gtest.h>

using highlight::HighlightRule;

namespace {

// Builds a rule from plain values; an invalid QColor means that the rule sets no colour on that
// side.
HighlightRule rule(QString text, bool matchCase, bool regex, QColor fore, QColor back)
{
    return {{std::move(text), matchCase, regex}, fore, back};
}

} // namespace

TEST(HighlightRuleText, RulesComeBackAsTheyWere)
{
    // Covers semicolons and a line-feed escape in the text, rules with one colour, both or none,
    // and an empty text, which is still a valid rule.
    const std::vector<HighlightRule> table = {
        rule("ERROR", false, false, QColor(), QColor(0xFF, 0, 0)),
        rule("a;b;c", true, false, QColor(0x12, 0x34, 0x56), QColor()),
        rule("^\\d+ ms$", true, true, QColor(1, 2, 3), QColor(4, 5, 6)),
        rule("ключ ☃\\n", false, true, QColor(), QColor()),
        rule("", false, false, QColor(), QColor()),
    };
    for (const HighlightRule& r : table) {
        const QString text = highlight::encodeHighlightRule(r);
        const std::optional<HighlightRule> back = highlight::decodeHighlightRule(text);
        ASSERT_TRUE(back) << text.toStdString();
        EXPECT_EQ(*back, r) << text.toStdString();
    }
    // Flags, foreground, background and text, split at the first three semicolons only, which is
    // how "a;b;c" survives as a text.
    EXPECT_EQ(highlight::encodeHighlightRule(table[2]), QString("rc;#010203;#040506;^\\d+ ms$"));
}

TEST(HighlightRuleText, DamagedTextIsNoRule)
{
    // Too few parts, unknown or repeated flags, and colours that are not "#" with six hex digits.
    // A colour name such as "red" is refused as well, although QColor itself would know it.
    for (const char* text : {"", "-", "-;-;-", "x;-;-;p", "rr;-;-;p", ";-;-;p", "-;red;-;p", "-;#12345;-;p",
                             "-;#1234567;-;p", "-;-;#ggg000;p", "-;-;12345678;p"})
        EXPECT_FALSE(highlight::decodeHighlightRule(QString(text))) << text;
}

TEST(LineHighlighter, FirstMatchingRuleColoursTheLine)
{
    highlight::LineHighlighter h;
    h.setRules(highlight::defaultHighlightRules());
    // The colours are fetched by position, so changing the order of the default rules breaks the
    // table below.
    const QColor red = highlight::defaultHighlightRules()[0].background;
    const QColor amber = highlight::defaultHighlightRules()[1].background;
    const QColor grey = highlight::defaultHighlightRules()[2].foreground;
    struct Case {
        const char* line;
        // No value means that no rule matches the line. An invalid QColor is different: a rule
        // matches but leaves this colour unset.
        std::optional<QColor> background;
        std::optional<QColor> foreground;
    };
    const Case cases[] = {
        {"2024 ERROR disk full", red, QColor()},
        {"fatal: no config", red, QColor()},
        {"[Critical] x", red, QColor()},
        {"warn: slow", amber, QColor()},
        {"WARNING and ERROR", red, QColor()}, // the first rule wins
        {"debug x", QColor(), grey},
        {"TRACE", QColor(), grey},
        {"ERRORS are not the word", std::nullopt, std::nullopt},
        {"WARNINGS neither", std::nullopt, std::nullopt},
        {"terror", std::nullopt, std::nullopt},
        {"plain line", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Fresh colours for each line, so nothing is left over from the one before.
        QColor fore;
        QColor back;
        const bool coloured = h.colourLine(QString(c.line), fore, back);
        EXPECT_EQ(coloured, c.background.has_value()) << c.line;
        if (coloured) {
            EXPECT_EQ(back, *c.background) << c.line;
            EXPECT_EQ(fore, *c.foreground) << c.line;
        }
    }
    // An invalid expression matches nothing and does not stop the rules after it.
    h.setRules({rule("(", false, true, QColor(), Qt::blue), rule("x", false, false, QColor(), Qt::green)});
    QColor fore;
    QColor back;
    // The line holds both a bracket and an "x". Blue would mean that the broken expression had
    // been matched as plain text.
    EXPECT_TRUE(h.colourLine("(x", fore, back));
    EXPECT_EQ(back, QColor(Qt::green));
}

TEST(HighlightPrefs, StoredRulesReadBackAndDamageGivesDefaults)
{
    TestFolder folder;
    settings::Preferences prefs(folder.path("Skarvel.prefs"));
    QString message;
    // With nothing stored the defaults come without a message, because that is no damage.
    EXPECT_EQ(highlight::loadHighlightRules(prefs, message), highlight::defaultHighlightRules());
    EXPECT_TRUE(message.isEmpty());

    const std::vector<HighlightRule> three = {rule("a", false, false, QColor(), Qt::red),
                                              rule("b", true, true, Qt::blue, QColor()),
                                              rule("c", false, false, QColor(), QColor(Qt::yellow))};
    highlight::storeHighlightRules(prefs, three);
    prefs.save();
    // Fewer rules leave no stale entries behind; none at all is a choice, not the defaults.
    for (const std::vector<HighlightRule>& rules : {three, std::vector<HighlightRule>{three[1]}, std::vector<HighlightRule>{}}) {
        // Stores three rules, then one, then none over the same preferences, so that each shorter
        // set has to remove what the longer one left.
        highlight::storeHighlightRules(prefs, rules);
        prefs.save();
        // A second object reads from the file, so the check covers what was really written and not
        // what the first one holds in memory.
        settings::Preferences again(folder.path("Skarvel.prefs"));
        ASSERT_TRUE(again.load().isEmpty());
        EXPECT_EQ(highlight::loadHighlightRules(again, message), rules);
        EXPECT_TRUE(message.isEmpty());
        // The key just past the last rule must be gone: with one rule left, asking for highlight.2
        // gives the fallback "none".
        EXPECT_EQ(again.value("highlight." + std::to_string(rules.size() + 1), "none"), "none");
    }

    // A count larger than the entries present, a count that is no number, an entry that does not
    // decode, and a huge count. One bad entry gives up the whole set; the good rule in the first
    // text is not kept on its own.
    for (const char* text : {"highlight.count=2\nhighlight.1=-;-;-;a\n", "highlight.count=x\n",
                             "highlight.count=1\nhighlight.1=bad\n", "highlight.count=99999\n"}) {
        folder.write("Skarvel.prefs", text);
        settings::Preferences damaged(folder.path("Skarvel.prefs"));
        // The file itself loads without complaint, so the message checked below comes from reading
        // the rules.
        ASSERT_TRUE(damaged.load().isEmpty());
        EXPECT_EQ(highlight::loadHighlightRules(damaged, message), highlight::defaultHighlightRules()) << text;
        EXPECT_FALSE(message.isEmpty()) << text;
    }
}
