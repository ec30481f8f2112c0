#include "TestFiles.h"
#include "follow/DisplayStep.h"
#include "lines/FileLines.h"
#include "platform/FileAccess.h"
#include "platform/Utf16.h"
#include "search/FileSearch.h"
#include "search/Matcher.h"
#include "search/RowMap.h"
#include "search/ShownLinesWriter.h"
#include "search/ShownText.h"
#include "ListingText.h"
#include "follow/ListingRows.h"
#include "textlist/LogView.h"
#include "textlist/RowsText.h"

#include <QStringList>
#include <atomic>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using platform::Encoding;
using Source = follow::FileEncoding::Source;

std::string le(const QString& text)
{
    return platform::encodeUtf16(text, false);
}

std::string be(const QString& text)
{
    return platform::encodeUtf16(text, true);
}

// U+010A holds a 0x0A byte in little-endian order, U+0A0D and U+0A05 in big-endian order:
// none of them ends a line.
const QString kTricky = QString::fromUtf8("Ċ x ਅ\u0A0D 😀 é");

struct EncodingCase {
    const char* name;
    std::string bytes;
    Encoding radio;
    Encoding read;
    Source source;
    QStringList lines;
};

void PrintTo(const EncodingCase& c, std::ostream* out)
{
    *out << c.name;
}

class FileChoosesEncoding : public ::testing::TestWithParam<EncodingCase> {};

// What the first bytes say decides, the radio only for files that say nothing; the mark itself
// never shows.
TEST_P(FileChoosesEncoding, ListsTheTextAsItsFirstBytesSay)
{
    const EncodingCase& c = GetParam();
    TestFolder folder;
    const std::string path = folder.write("app.log", c.bytes);
    follow::ReadState state;
    follow::Listing list;
    follow::printFileStrings(path, state, list, c.radio);

    EXPECT_EQ(state.encoding.source, c.source);
    if (c.source != Source::User) {
        EXPECT_EQ(state.encoding.encoding, c.read);
    }
    EXPECT_EQ(shownLines(list), c.lines);
    // What a list copies of them.
    follow::ListingRows rows(&list);
    textlist::TextSelection all;
    all.selectAll(rows.rowCount());
    EXPECT_EQ(textlist::selectedText(rows, all, terminal::Escapes::Hidden, textlist::LogView::kCopyLimitBytes),
              c.lines.join('\n'));
    EXPECT_EQ(state.ReadPos, static_cast<std::int64_t>(c.bytes.size()));
}

const QString kEAcute = QString::fromUtf8("é");

INSTANTIATE_TEST_SUITE_P(
    Table, FileChoosesEncoding,
    ::testing::Values(
        EncodingCase{"Utf8MarkOverAnsi", "\xEF\xBB\xBFp\xC3\xA9re\r\nb\n", Encoding::Ansi, Encoding::Utf8,
                     Source::ByteOrderMark, {"p" + kEAcute + "re", "b"}},
        EncodingCase{"Utf8MarkWithUtf8", "\xEF\xBB\xBF" "a\n", Encoding::Utf8, Encoding::Utf8, Source::ByteOrderMark,
                     {"a"}},
        EncodingCase{"Utf16LeMarkOverAnsi", "\xFF\xFE" + le("one\r\n" + kTricky + "\nopen"), Encoding::Ansi,
                     Encoding::Utf16Le, Source::ByteOrderMark, {"one", kTricky, "open"}},
        EncodingCase{"Utf16BeMarkOverUtf8", "\xFE\xFF" + be("one\r\n" + kTricky + "\r\n"), Encoding::Utf8,
                     Encoding::Utf16Be, Source::ByteOrderMark, {"one", kTricky}},
        EncodingCase{"MarkAlone", "\xFF\xFE", Encoding::Utf8, Encoding::Utf16Le, Source::ByteOrderMark, {}},
        EncodingCase{"Utf16LeWithoutMark", le("2026-12-16 start\n" + kTricky + "\n"), Encoding::Ansi,
                     Encoding::Utf16Le, Source::ZeroBytes, {"2026-12-16 start", kTricky}},
        EncodingCase{"Utf16BeWithoutMark", be("2026-12-16 start\r\nend\r\n"), Encoding::Utf8, Encoding::Utf16Be,
                     Source::ZeroBytes, {"2026-12-16 start", "end"}},
        // Only look like UTF-16: the radio decides.
        EncodingCase{"AnsiText", "plain\nlog\n", Encoding::Ansi, Encoding::Ansi, Source::User, {"plain", "log"}},
        EncodingCase{"Utf32Le", std::string("A\0\0\0B\0\0\0\n\0\0\0", 12), Encoding::Ansi, Encoding::Ansi,
                     Source::User, {QString::fromUtf8("A␀␀␀B␀␀␀"), QString::fromUtf8("␀␀␀")}},
        EncodingCase{"ZeroPadded", std::string("ab\0\0\0\0\0\0cd\n", 11), Encoding::Ansi, Encoding::Ansi,
                     Source::User, {QString::fromUtf8("ab␀␀␀␀␀␀cd")}},
        EncodingCase{"BinaryWords", std::string("\x01\0\x02\0\x03\0\x04\0\x05\0\x06\0\x07\0\n", 15), Encoding::Ansi,
                     Encoding::Ansi, Source::User,
                     {QString::fromUtf8("␁␀␂␀␃␀␄␀␅␀␆␀␇␀")}},
        EncodingCase{"OneZeroByte", std::string("a\0b\nc\n", 6), Encoding::Ansi, Encoding::Ansi, Source::User,
                     {QString::fromUtf8("a␀b"), "c"}},
        EncodingCase{"OneWideLetter", std::string("A\0", 2), Encoding::Ansi, Encoding::Ansi, Source::User,
                     {QString::fromUtf8("A␀")}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(FileEncoding, NamesWhatTheFileChose)
{
    EXPECT_EQ(follow::fileEncoding("\xFF\xFE", 2, Encoding::Ansi).note(),
              QStringLiteral("UTF-16 LE, from its byte order mark"));
    EXPECT_EQ(follow::fileEncoding("\xEF\xBB\xBFx", 4, Encoding::Ansi).note(),
              QStringLiteral("UTF-8, from its byte order mark"));
    const std::string wide = be("a line\n");
    EXPECT_EQ(follow::fileEncoding(wide.data(), wide.size(), Encoding::Ansi).note(), QStringLiteral("UTF-16 BE, recognised"));
    EXPECT_TRUE(follow::fileEncoding("plain\n", 6, Encoding::Utf8).note().isEmpty());
}

// A mark that arrives a byte at a time: the file is listed again once its first bytes choose.
TEST(FileEncoding, AMarkCompletedLaterListsTheFileAgain)
{
    TestFolder folder;
    const std::string path = folder.write("app.log", "\xFF");
    follow::ReadState state;
    follow::Listing list;
    follow::printFileStrings(path, state, list, Encoding::Ansi);
    EXPECT_EQ(state.encoding.source, Source::User);
    folder.append("app.log", "\xFE" + le("ok\n"));
    follow::printFileStrings(path, state, list, Encoding::Ansi);
    EXPECT_EQ(state.encoding.encoding, Encoding::Utf16Le);
    ASSERT_EQ(list.lineCount(), 1);
    EXPECT_EQ(shownLine(list, 0), QStringLiteral("ok"));
}

// Followed through a split append, Clear, a truncation and a rewrite in another encoding.
TEST(FileEncoding, FollowingAUtf16LogKeepsWorking)
{
    TestFolder folder;
    const std::string path = folder.write("app.log", "\xFF\xFE" + le("one\r\n"));
    follow::ReadState state;
    follow::Listing list;
    const auto step = [&] { follow::printFileStrings(path, state, list, Encoding::Ansi); };
    const auto shown = [&] { return shownLines(list); };
    step();
    const std::string more = le(QString::fromUtf8("two 😀\r\nthree\n"));
    folder.append("app.log", more.substr(0, 9)); // inside the pair's first unit
    step();
    EXPECT_EQ(shown(), QStringList({"one", "two "}));
    list.Clear(); // while the listing ends inside a code unit
    folder.append("app.log", more.substr(9));
    step();
    // The rest of the line Clear cut is a line of its own, as in any encoding: the low half of
    // the pair, which alone is no character.
    EXPECT_EQ(shown(), QStringList({QString(QChar(QChar::ReplacementCharacter)), "three"}));

    folder.write("app.log", "\xFE\xFF" + be("again\n")); // truncated, written anew
    step();
    EXPECT_EQ(state.encoding.encoding, Encoding::Utf16Be);
    EXPECT_EQ(shown(), QStringList({"again"}));
    folder.write("app.log", "x\n");
    step();
    EXPECT_EQ(state.encoding.source, Source::User);
    EXPECT_EQ(shown(), QStringList({"x"}));
}

// Random UTF-16 text: ASCII, units holding 0x0A bytes, surrogate pairs, LF and CR LF.
QString randomText(std::mt19937& random, int units)
{
    static const QStringList pieces = {"a", "K", "k", " ", "\r\n", "\n", "\n", QString::fromUtf8("Ċ"),
                                       QString::fromUtf8("ਅ"), QString::fromUtf8("\u0A0D"), QString::fromUtf8("😀"),
                                       QString::fromUtf8("é"), QString::fromUtf8("\u212A"), QString::fromUtf8("日"),
                                       "\r", "ka"};
    QString text;
    std::uniform_int_distribution<int> pick(0, static_cast<int>(pieces.size()) - 1);
    while (text.size() < units)
        text += pieces[pick(random)];
    return text;
}

QStringList listedLines(lines::FileLines& lines)
{
    QStringList out;
    for (std::int64_t i = 0; i < lines.lineCount(); ++i)
        out << lines.lineText(i, 1 << 20).text;
    return out;
}

// The reference: the decoded text split at LF, a CR before the LF dropped, and so a final CR.
QStringList referenceLines(QString text)
{
    QStringList out = text.split('\n');
    if (out.last().isEmpty())
        out.removeLast();
    for (QString& line : out)
        if (line.endsWith('\r'))
            line.chop(1);
    return out;
}

class Utf16Listing : public ::testing::TestWithParam<Encoding> {};

// Listed in pieces split anywhere (inside a code unit, between the halves of a surrogate pair
// or of a CR LF), the lines are those of one listing of the whole; on the way, the open last
// line never shows half a character and only ever grows into the line it becomes.
TEST_P(Utf16Listing, SplitAtRandomPointsEqualsWhole)
{
    const Encoding encoding = GetParam();
    std::mt19937 random(19);
    for (int round = 0; round < 40; ++round) {
        const QString text = randomText(random, 3000);
        const std::string bytes = platform::encodeUtf16(text, encoding == Encoding::Utf16Be);
        TestFolder folder;
        const platform::ReadOnlyFile file(folder.write("app.log", bytes));

        lines::FileLines whole;
        std::int64_t reached = 0;
        whole.append(file, 0, file.size(), encoding, reached);
        const QStringList expected = referenceLines(text);
        ASSERT_EQ(listedLines(whole), expected);

        lines::FileLines pieces;
        std::int64_t at = 0;
        std::int64_t open = 0; // the first line an append may have changed
        std::uniform_int_distribution<std::int64_t> step(1, 40);
        while (at < file.size()) {
            const std::int64_t to = std::min(file.size(), at + step(random));
            pieces.append(file, at, to, encoding, reached);
            at = to;
            const std::int64_t count = pieces.lineCount();
            ASSERT_LE(count, expected.size());
            for (std::int64_t i = open; i < count; ++i) {
                const QString now = pieces.lineText(i, 1 << 20).text;
                const QString& line = expected[static_cast<int>(i)];
                ASSERT_FALSE(now.contains(QChar(QChar::ReplacementCharacter))) << "round " << round << " at " << at;
                if (i + 1 < count)
                    ASSERT_EQ(now, line) << "round " << round << " at " << at << " line " << i;
                else
                    ASSERT_TRUE(line.startsWith(now.endsWith('\r') ? now.chopped(1) : now))
                        << "round " << round << " at " << at << " line " << i;
            }
            open = std::max<std::int64_t>(0, count - 1);
        }
        EXPECT_EQ(listedLines(pieces), expected) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, Utf16Listing, ::testing::Values(Encoding::Utf16Le, Encoding::Utf16Be),
                         [](const auto& p) { return p.param == Encoding::Utf16Le ? "Le" : "Be"; });

// Find on UTF-16 text finds exactly the lines whose shown text matches, whatever the byte scan
// meets: hits across two code units, 0x0A bytes inside units, letters that fold to ASCII.
TEST_P(Utf16Listing, FindMatchesTheDecodedLines)
{
    const Encoding encoding = GetParam();
    std::mt19937 random(7);
    const std::vector<search::Pattern> patterns = {
        {"ka", false, false},  {"ka", true, false},         {"K", true, false},
        {"a\u0A0D", true, false}, {QString::fromUtf8("Ċ"), true, false}, {"k.a", false, true},
        {"^a", true, true},    {QString::fromUtf8("😀 "), true, false}, {"\u0A00", true, false},
        {"\u0A0A", true, false}, {"\u6100", true, false},     {"a\u0A00", true, false}};
    for (int round = 0; round < 10; ++round) {
        // A literal's byte image across two units: "ka" LE is 6B 00 61 00, which the units
        // U+6B?? U+0061 never hold aligned. Lines of those are there to catch a misaligned hit.
        const QString text = randomText(random, 4000) + QString::fromUtf8("\u6B00\u6100\u0A00a\n");
        const std::string bytes = platform::encodeUtf16(text, encoding == Encoding::Utf16Be);
        TestFolder folder;
        const platform::ReadOnlyFile file(folder.write("app.log", bytes));
        lines::FileLines lines;
        std::int64_t reached = 0;
        lines.append(file, 0, file.size(), encoding, reached);
        const QStringList reference = referenceLines(text);
        ASSERT_EQ(lines.lineCount(), reference.size());

        for (const search::Pattern& pattern : patterns) {
            const search::Matcher matcher(pattern);
            std::vector<std::int64_t> expected;
            for (int i = 0; i < reference.size(); ++i)
                if (matcher.matches(search::visibleText(reference[i], terminal::Escapes::Hidden)))
                    expected.push_back(i);
            for (const std::size_t block : {std::size_t{64}, std::size_t{1001}, search::FileSearch::kBlock}) {
                search::FileSearch s(pattern, lines.snapshot(), {{lines.first(), 0, lines.end()}}, block);
                std::vector<std::int64_t> found;
                std::atomic<bool> cancel{false};
                const auto outcome = s.run(cancel, [&](search::FileSearch::Progress&& p) {
                    found.insert(found.end(), p.lines.begin(), p.lines.end());
                });
                ASSERT_TRUE(outcome.complete) << outcome.error.toStdString();
                EXPECT_EQ(found, expected) << "pattern " << pattern.text.toStdString() << " block " << block;
            }
        }
    }
}

// A line longer than the shown length is cut at a code unit, never inside a surrogate pair.
TEST(Utf16Lines, ALongLineIsCutAtACharacter)
{
    const QString line = QString("x") + QString::fromUtf8("😀").repeated(9000) + "\n";
    TestFolder folder;
    const platform::ReadOnlyFile file(folder.write("app.log", le(line)));
    lines::FileLines lines;
    std::int64_t reached = 0;
    lines.append(file, 0, file.size(), Encoding::Utf16Le, reached);
    const lines::ListedLine shown = lines.lineText(0, 16 * 1024 + 1);
    EXPECT_TRUE(shown.cut);
    EXPECT_FALSE(shown.text.contains(QChar(QChar::ReplacementCharacter)));
    EXPECT_TRUE(line.startsWith(shown.text));
    EXPECT_GE(shown.text.size(), 8 * 1024 - 1);
}

// Saved shown lines are the listed UTF-16 bytes with their 16-bit line ends, after the mark the
// file starts with; a line that is gone is saved as the mark in UTF-16.
TEST_P(Utf16Listing, SavesTheShownLinesInTheirEncoding)
{
    const bool bigEndian = GetParam() == Encoding::Utf16Be;
    const std::string mark = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    std::vector<QString> raw; // each line with its end
    for (int i = 0; i < 3000; ++i)
        raw.push_back(QString("line %1%2 %3").arg(i).arg(i % 7 == 0 ? " hit" : "", QString(i % 83, QChar(0x010A))) +
                      (i == 1500 ? QString(40000, 'L') : QString()) + (i % 3 == 0 ? "\r\n" : "\n"));
    raw.push_back(QString::fromUtf8("open ਅ"));
    QString whole;
    for (const QString& line : raw)
        whole += line;
    TestFolder folder;
    const std::string original = mark + platform::encodeUtf16(whole, bigEndian);
    const std::string log = folder.write("app.log", original);
    lines::FileLines list;
    list.setKeptBytes(0);
    {
        const platform::ReadOnlyFile file(log);
        std::int64_t reached = 0;
        list.append(file, 0, file.size(), GetParam(), reached);
    }
    ASSERT_EQ(list.lineCount(), static_cast<std::int64_t>(raw.size()));
    EXPECT_EQ(list.lineText(0, 100).text, QStringLiteral("line 0 hit ")); // the mark is not text

    const auto save = [&](const search::RowMap& rows) {
        const std::string target = folder.path("saved.log");
        search::ShownLinesWriter writer({list.snapshot(0), rows, target, {}}, 1001);
        std::atomic<bool> cancel{false};
        const auto outcome = writer.run(cancel, [](int) {});
        EXPECT_TRUE(outcome.complete) << outcome.error.toStdString();
        return TestFolder::read(target);
    };
    EXPECT_TRUE(save(search::RowMap(search::Show::All)) == original);

    search::RowMap matching(search::Show::Matching);
    std::vector<std::int64_t> hits;
    QString expected;
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (raw[i].contains("hit")) {
            hits.push_back(static_cast<std::int64_t>(i));
            expected += raw[i];
        }
    matching.add(hits, list.lineCount());
    EXPECT_TRUE(save(matching) == mark + platform::encodeUtf16(expected, bigEndian));

    // Rewritten behind the list's back: the first block's lines are gone.
    {
        std::string changed = original;
        changed[10] = 'X';
        folder.write("app.log", changed);
    }
    const std::string saved = save(search::RowMap(search::Show::All));
    const std::string goneLine = platform::encodeUtf16(search::goneLineMark(), bigEndian);
    EXPECT_EQ(saved.compare(0, mark.size() + goneLine.size(), mark + goneLine), 0);
}

} // namespace

// A mark listed a byte or two at a time (as a file listed in small pieces is) is still no text.
TEST(ByteOrderMark, ListedInPiecesIsSkippedWhole)
{
    const std::vector<std::pair<platform::Encoding, std::string>> cases = {
        {platform::Encoding::Utf8, "\xEF\xBB\xBF" "ab\ncd"},
        {platform::Encoding::Utf16Le, std::string("\xFF\xFE" "a\0b\0\n\0c\0d\0", 12)},
        {platform::Encoding::Utf16Be, std::string("\xFE\xFF" "\0a\0b\0\n\0c\0d", 12)},
    };
    for (const auto& [encoding, bytes] : cases)
        for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
            TestFolder folder;
            const platform::ReadOnlyFile file(folder.write("app.log", bytes));
            lines::FileLines list;
            std::int64_t reached = 0;
            for (std::size_t at = 0; at < bytes.size(); at += piece)
                list.append(file, static_cast<std::int64_t>(at), static_cast<std::int64_t>(std::min(bytes.size(), at + piece)),
                            encoding, reached);
            ASSERT_EQ(list.lineCount(), 2) << "piece " << piece;
            EXPECT_EQ(list.lineText(0, 100).text, QStringLiteral("ab")) << "piece " << piece;
            EXPECT_EQ(list.lineText(1, 100).text, QStringLiteral("cd")) << "piece " << piece;
        }
}
