/*
 * Picks an 8-bit Windows code page from a POSIX locale name and turns bytes in such a page into
 * UTF-16. The locale name is cut into language, territory and modifier, which together lead to a
 * page number. The CodePage constructor fills a 256-entry table for a single-byte page, and
 * decode() then only looks bytes up. For the four double-byte pages the table stays unused and
 * decode() opens an iconv converter on each call. ansi() joins the two halves and keeps one shared
 * page for the life of the process.
 */
#include "CodePage.h"

#include <cerrno>
#include <cstdlib>
#include <iconv.h>
#include <map>

namespace platform {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// ISO 639 language code -> the code page Windows picks as ANSI for it.
const std::map<std::string, int>& pageByLanguage()
{
    // Keys are bare language codes, without territory or modifier. Chinese has no entry because
    // its page depends on the territory, which ansiCodePageForLocale checks before it looks here.
    static const std::map<std::string, int> pages = {
        // Central European
        {"pl", 1250}, {"cs", 1250}, {"sk", 1250}, {"hu", 1250}, {"sl", 1250}, {"hr", 1250},
        {"ro", 1250}, {"sq", 1250}, {"bs", 1250}, {"hsb", 1250}, {"dsb", 1250},
        // Cyrillic
        {"ru", 1251}, {"uk", 1251}, {"be", 1251}, {"bg", 1251}, {"mk", 1251}, {"sr", 1251},
        {"kk", 1251}, {"ky", 1251}, {"tt", 1251}, {"mn", 1251}, {"ba", 1251}, {"sah", 1251},
        {"tg", 1251}, {"cv", 1251}, {"os", 1251},
        {"el", 1253},
        {"tr", 1254}, {"az", 1254}, {"uz", 1254},
        {"he", 1255}, {"yi", 1255},
        {"ar", 1256}, {"fa", 1256}, {"ur", 1256}, {"ps", 1256}, {"ug", 1256}, {"sd", 1256},
        {"et", 1257}, {"lv", 1257}, {"lt", 1257},
        {"vi", 1258},
        {"th", 874},
        {"ja", 932},
        {"ko", 949},
    };
    return pages;
}

} // namespace

int ansiCodePageForLocale(const std::string& localeName)
{
    std::string name = localeName;
    std::string modifier;
    // The modifier is cut off first, since it follows the charset and would be lost with it.
    // "sr_RS.UTF-8@latin" gives modifier "latin", then name "sr_RS", then language "sr" and
    // territory "RS", and so page 1250.
    if (const auto at = name.find('@'); at != std::string::npos) {
        modifier = name.substr(at + 1);
        name.resize(at);
    }
    if (const auto dot = name.find('.'); dot != std::string::npos)
        name.resize(dot);
    std::string language = name;
    std::string territory;
    if (const auto us = name.find('_'); us != std::string::npos) {
        language = name.substr(0, us);
        territory = name.substr(us + 1);
    }

    // zh_TW gives 950, while zh_CN and a bare "zh" give 936.
    if (language == "zh")
        return (territory == "TW" || territory == "HK" || territory == "MO") ? 950 : 936;
    // Serbian and Bosnian in Latin script use the Central European page; Uzbek and Azerbaijani
    // in Cyrillic use the Cyrillic one.
    if (language == "sr" && modifier == "latin")
        return 1250;
    if ((language == "uz" || language == "az") && modifier == "cyrillic")
        return 1251;
    const auto& pages = pageByLanguage();
    const auto it = pages.find(language);
    return it == pages.end() ? 1252 : it->second;
}

std::string currentLocaleName()
{
    // The order is the precedence POSIX gives these variables for character types. A variable set
    // to an empty string is passed over like an unset one.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    return "C";
}

CodePage::CodePage(int number) : number_(number)
{
    singleByte_ = !(number == 932 || number == 936 || number == 949 || number == 950);
    if (!singleByte_)
        return;
    const std::string name = "CP" + std::to_string(number);
    iconv_t cd = iconv_open("UTF-16LE", name.c_str());
    for (int byte = 0; byte < 256; ++byte) {
        // ASCII maps to itself without iconv, and the upper half starts as U+FFFD. If no converter
        // could be opened, ASCII text therefore still decodes.
        table_[byte] = byte < 0x80 ? static_cast<char16_t>(byte) : kReplacement;
        if (cd == reinterpret_cast<iconv_t>(-1) || byte < 0x80)
            continue;
        char in = static_cast<char>(byte);
        char out[8];
        char* inp = &in;
        char* outp = out;
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        // Puts the converter back in its initial state, so that nothing left from the previous
        // byte affects this one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // An entry holds one UTF-16 unit, so a result of any length but two bytes leaves U+FFFD.
        // The low byte comes first: 0xC0 in page 1251 gives 0x10 0x04, stored as 0x0410.
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<std::size_t>(-1) && outp - out == 2)
            table_[byte] = static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                                 (static_cast<unsigned char>(out[1]) << 8));
    }
    if (cd != reinterpret_cast<iconv_t>(-1))
        iconv_close(cd);
}

QString CodePage::decode(const char* data, std::size_t size) const
{
    QString text;
    if (singleByte_) {
        text.resize(static_cast<qsizetype>(size));
        auto* out = reinterpret_cast<char16_t*>(text.data());
        // The cast matters where char is signed: byte 0xC0 would otherwise be a negative index.
        // Each byte gives exactly one unit, so positions in the text equal byte offsets.
        for (std::size_t i = 0; i < size; ++i)
            out[i] = table_[static_cast<unsigned char>(data[i])];
        return text;
    }

    const std::string name = "CP" + std::to_string(number_);
    iconv_t cd = iconv_open("UTF-16LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return QString(static_cast<qsizetype>(size), QChar(kReplacement));
    text.reserve(static_cast<qsizetype>(size));
    char* inp = const_cast<char*>(data);
    std::size_t inLeft = size;
    char buffer[4096];
    // Each pass converts what fits the buffer, or skips one bad byte, so the loop ends. On E2BIG
    // iconv has already moved inp and inLeft on, and the next pass continues there. In page 932
    // the bytes 82 A0 82 give U+3042, then U+FFFD for the cut-off last byte.
    while (inLeft > 0) {
        char* outp = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        // Appended before the error is looked at, so that characters converted ahead of a bad
        // sequence keep their place before its replacement.
        text.append(reinterpret_cast<const QChar*>(buffer), (outp - buffer) / 2);
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // Undefined or cut-off sequence: one replacement, then go on after its first byte.
            text.append(QChar(kReplacement));
            ++inp;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return text;
}

const CodePage& CodePage::ansi()
{
    // Built once, so a later change to the locale variables has no effect on it.
    static const CodePage page(ansiCodePageForLocale(currentLocaleName()));
    return page;
}

} // namespace platform
