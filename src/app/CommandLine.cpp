#include "CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

namespace {

// The length of the valid UTF-8 sequence at s, or 0 when none starts there.
std::size_t utf8SequenceAt(const unsigned char* s, std::size_t size)
{
    if (s[0] < 0x80)
        return 1;
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF; // what the second byte may be
    if (s[0] >= 0xC2 && s[0] <= 0xDF) {
        need = 1;
    } else if (s[0] >= 0xE0 && s[0] <= 0xEF) {
        need = 2;
        lo = s[0] == 0xE0 ? 0xA0 : lo;
        hi = s[0] == 0xED ? 0x9F : hi;
    } else if (s[0] >= 0xF0 && s[0] <= 0xF4) {
        need = 3;
        lo = s[0] == 0xF0 ? 0x90 : lo;
        hi = s[0] == 0xF4 ? 0x8F : hi;
    } else {
        return 0;
    }
    if (size <= need || s[1] < lo || s[1] > hi)
        return 0;
    for (std::size_t i = 2; i <= need; ++i)
        if (s[i] < 0x80 || s[i] > 0xBF)
            return 0;
    return need + 1;
}

// An argument as text for the parser without losing a byte: each byte that is no part of valid
// UTF-8 becomes a lone low surrogate U+DC80..U+DCFF, which valid UTF-8 never gives.
QString losslessText(const std::string& bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    QString text;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t length = utf8SequenceAt(s + i, bytes.size() - i);
        if (length == 0) {
            text += QChar(static_cast<char16_t>(0xDC00 + s[i]));
            ++i;
        } else {
            text += QString::fromUtf8(bytes.data() + i, static_cast<qsizetype>(length));
            i += length;
        }
    }
    return text;
}

// The bytes losslessText was given.
std::string bytesOf(const QString& text)
{
    std::string bytes;
    qsizetype run = 0; // start of the text not yet turned into bytes
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i; // a pair: a character of its own
        } else if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF) {
            bytes += text.mid(run, i - run).toUtf8().toStdString();
            bytes += static_cast<char>(c.unicode() - 0xDC00);
            run = i + 1;
        }
    }
    return bytes + text.mid(run).toUtf8().toStdString();
}

// path made absolute from the working folder and cleaned of "." and ".." as names, bytes kept.
std::string absolutePath(std::string path)
{
    if (path.front() != '/') {
        if (char* here = ::getcwd(nullptr, 0)) {
            path = std::string(here) + "/" + path;
            std::free(here);
        }
    }
    return bytesOf(QDir::cleanPath(losslessText(path)));
}

} // namespace

StandardInput standardInputOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return StandardInput::Closed;
    if (::isatty(fd))
        return StandardInput::Terminal;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        return StandardInput::Pipe;
    if (S_ISREG(st.st_mode))
        return StandardInput::File;
    struct stat null {};
    if (S_ISCHR(st.st_mode) && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && st.st_rdev == null.st_rdev)
        return StandardInput::NullDevice;
    return StandardInput::OtherDevice;
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments, StandardInput input)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Follows a text log file while another program writes to it, and shows what is added."));
    // Not addHelpOption(): its --help-all lists Qt's own options, which this program never passes on.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays help on commandline options."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("The logs to open at start, each in a tab of its own, instead of "
                                                "the ones last opened; - (or no FILE with input piped in) lists "
                                                "and follows standard input."),
                                 QStringLiteral("[FILE...]"));

    CommandLine result;
    const auto error = [&](const QString& message) {
        result.action = CommandLine::Action::Error;
        result.output = QStringLiteral("skarvel: %1\n\n%2").arg(message, parser.helpText());
        return result;
    };
    QStringList texts;
    for (const std::string& argument : arguments)
        texts << losslessText(argument);
    if (!parser.parse(texts))
        return error(parser.errorText());
    if (parser.isSet(help)) {
        result.action = CommandLine::Action::Help;
        result.output = parser.helpText();
        return result;
    }
    if (parser.isSet(version)) {
        result.action = CommandLine::Action::Version;
        result.output = QStringLiteral("skarvel %1\n").arg(QStringLiteral(SKARVEL_VERSION));
        return result;
    }
    const QStringList files = parser.positionalArguments();
    if (files.contains(QStringLiteral("-")) && files.size() > 1)
        return error(QStringLiteral("- (standard input) is read alone, without other FILEs."));
    for (const QString& file : files) {
        if (file.isEmpty())
            return error(QStringLiteral("FILE is empty."));
        if (file == QLatin1String("-"))
            result.readInput = true;
        else
            result.files.push_back(absolutePath(bytesOf(file)));
    }
    if (files.isEmpty())
        result.readInput = input == StandardInput::Pipe || input == StandardInput::File;
    return result;
}

CommandLine readCommandLine(int argc, char** argv)
{
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("skarvel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SKARVEL_VERSION));
    // Not QCoreApplication::arguments(): it turns bytes that are not UTF-8 into U+FFFD.
    return parseCommandLine(std::vector<std::string>(argv, argv + argc), standardInputOf(STDIN_FILENO));
}

} // namespace app
