#include "CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

namespace app {

CommandLine parseCommandLine(const QStringList& arguments)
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
                                 QStringLiteral("The log to open at start instead of the one last opened."),
                                 QStringLiteral("[FILE]"));

    CommandLine result;
    const auto error = [&](const QString& message) {
        result.action = CommandLine::Action::Error;
        result.output = QStringLiteral("skarvel: %1\n\n%2").arg(message, parser.helpText());
        return result;
    };
    if (!parser.parse(arguments))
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
    if (files.size() > 1)
        return error(QStringLiteral("only one FILE can be opened, %1 were given.").arg(files.size()));
    if (!files.isEmpty() && files.first().isEmpty())
        return error(QStringLiteral("FILE is empty."));
    if (!files.isEmpty())
        result.file = QFileInfo(files.first()).absoluteFilePath();
    return result;
}

CommandLine readCommandLine(int argc, char** argv)
{
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("skarvel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SKARVEL_VERSION));
    return parseCommandLine(QCoreApplication::arguments());
}

} // namespace app
