/*
 * Turns the arguments after the program name into a CommandLine: run, show help, show the version
 * or report an error. withoutQtOptions is meant to go first and drops what Qt takes for itself;
 * parseCommandLine then runs Qt's parser over the rest, which needs no application object. Help is
 * looked at before the version and both before errors, so this order decides what a mixed command
 * line does.
 */
#include "ui/shell/command_line.h"

#include "tarvenoli_version.h"

#include <algorithm>
#include <span>
#include <string_view>

#include <QCommandLineParser>
#include <QStringList>

namespace {

constexpr const char* ProgramName = "vamelko";
constexpr const char* Description = "Tarvenoli Professional, a pattern-based drum editor and sequencer.";

// The option objects stay with the parser because they are also the keys by which parseCommandLine
// asks for the results.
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
        // The parser takes the first entry for the program's name and skips it; without this one
        // the first real argument would be lost.
        QStringList list{QString::fromLatin1(ProgramName)};
        for (const std::string& argument : arguments) list << QString::fromStdString(argument);
        // parse reports failure through its result, where process would print the message and end
        // the program itself.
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

// QGuiApplication's and QApplication's own options: those that take a value, then the flags.
constexpr std::string_view QtValueOptions[] = {"platform",        "platformpluginpath", "platformtheme", "plugin",
                                               "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
                                               "display",         "geometry",           "style",         "stylesheet",
                                               "qmljsdebugger"};
constexpr std::string_view QtFlagOptions[] = {"reverse", "widgetcount"};

bool among(std::string_view name, std::span<const std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// For example "-platform offscreen song.rvx" leaves "song.rvx", and "-style=fusion song.rvx"
// leaves the same: a value after "=" goes with its option, a separate one is skipped with it.
std::vector<std::string> withoutQtOptions(const std::vector<std::string>& arguments)
{
    std::vector<std::string> rest;
    for (size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument == "--") {
            // The "--" is kept too, so that the parser still takes what follows it as file names
            // and not as options.
            rest.insert(rest.end(), arguments.begin() + long(index), arguments.end());
            break;
        }
        std::string_view name(argument);
        if (!name.starts_with('-')) {
            rest.push_back(argument);
            continue;
        }
        name.remove_prefix(name.starts_with("--") ? 2 : 1);
        // Without "=" this is npos, and substr(0, npos) is the whole name.
        const size_t equals = name.find('=');
        if (among(name.substr(0, equals), QtValueOptions)) {
            // When the option is the last argument, the index just runs past the end and the loop
            // stops.
            if (equals == std::string_view::npos) ++index;  // the value follows
        } else if (!among(name, QtFlagOptions)) {
            rest.push_back(argument);
        }
    }
    return rest;
}

std::string commandLineFileName(std::string argument)
{
    // The end goes first and each step tests for empty again, so a lone quote gives an empty name.
    if (!argument.empty() && argument.back() == '"') argument.pop_back();
    if (!argument.empty() && argument.front() == '"') argument.erase(0, 1);
    return argument;
}

const char* programVersion() { return TARVENOLI_VERSION; }

CommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    Parser p;
    CommandLine result;
    // A failed parse does not return yet: "--help --unknown" still shows the help.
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
        const std::string help = p.helpText();
        // The first line of the help is the usage line; the + 1 keeps its line break.
        const std::string usage = help.substr(0, help.find('\n') + 1);
        result.message =
            std::string(ProgramName) + ": " + why.toStdString() + "\n" + usage + "Try '" + ProgramName + " --help'.\n";
        return result;
    }
    if (!files.isEmpty()) result.fileName = commandLineFileName(files.front().toStdString());
    // An option that was not given has an empty value, which settingsFile takes as the usual file.
    result.settingsFile = p.parser.value(p.settings).toStdString();
    return result;
}
