#include "ui/shell/command_line.h"

#include "tarvenoli_version.h"

#include <QCommandLineParser>
#include <QStringList>

namespace {

constexpr const char* ProgramName = "vamelko";
constexpr const char* Description = "Tarvenoli Professional, a pattern-based drum editor and sequencer.";

struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Show the version and exit.")};
    QCommandLineOption settings{QStringLiteral("settings"),
                                QStringLiteral("Keep the settings in FILE (as TARVENOLI_SETTINGS does)."),
                                QStringLiteral("FILE")};

    Parser()
    {
        parser.setApplicationDescription(QString::fromLatin1(Description));
        parser.addOption(help);
        parser.addOption(version);
        parser.addOption(settings);
        parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The work file (.rvx) to open."),
                                     QStringLiteral("[file]"));
    }

    bool parse(const std::vector<std::string>& arguments)
    {
        QStringList list{QString::fromLatin1(ProgramName)};
        for (const std::string& argument : arguments) list << QString::fromStdString(argument);
        return parser.parse(list);
    }

    std::string helpText() const
    {
        QString text = parser.helpText();
        // Without an application object the parser does not know the program's name.
        text.replace(QStringLiteral("<executable_name>"), QString::fromLatin1(ProgramName));
        return text.toStdString();
    }
};

}  // namespace

std::string commandLineFileName(std::string argument)
{
    if (!argument.empty() && argument.back() == '"') argument.pop_back();
    if (!argument.empty() && argument.front() == '"') argument.erase(0, 1);
    return argument;
}

const char* programVersion() { return TARVENOLI_VERSION; }

CommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    Parser p;
    CommandLine result;
    const bool parsed = p.parse(arguments);
    if (p.parser.isSet(p.help)) {
        result.action = CommandLine::Action::ShowHelp;
        result.message = p.helpText();
        return result;
    }
    if (p.parser.isSet(p.version)) {
        result.action = CommandLine::Action::ShowVersion;
        result.message = std::string(ProgramName) + " " + programVersion() + "\n";
        return result;
    }
    const QStringList files = p.parser.positionalArguments();
    if (!parsed || files.size() > 1) {
        result.action = CommandLine::Action::UsageError;
        const QString why = !parsed ? p.parser.errorText()
                                    : QStringLiteral("only one file can be opened; %1 were given.").arg(files.size());
        result.message = std::string(ProgramName) + ": " + why.toStdString() + "\nTry '" + ProgramName + " --help'.\n";
        return result;
    }
    if (!files.isEmpty()) result.fileName = commandLineFileName(files.front().toStdString());
    result.settingsFile = p.parser.value(p.settings).toStdString();
    return result;
}
