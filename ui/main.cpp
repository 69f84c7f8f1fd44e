// vamelko: the drum editor and sequencer.

#include <QApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ui/shell/command_line.h"
#include "ui/shell/startup.h"

namespace {
std::vector<std::string> argumentsOf(const QStringList& arguments)
{
    std::vector<std::string> result;
    for (qsizetype index = 1; index < arguments.size(); ++index) result.push_back(arguments[index].toStdString());
    return result;
}
}  // namespace

int main(int argc, char* argv[])
{
    // A file-size limit (ulimit -f) is then a write error with its reason, not a silent end.
    std::signal(SIGXFSZ, SIG_IGN);
    // --help, --version and usage errors are answered before anything needs a display.
    const CommandLine early = parseCommandLine(withoutQtOptions(std::vector<std::string>(argv + 1, argv + argc)));
    if (early.action == CommandLine::Action::ShowHelp || early.action == CommandLine::Action::ShowVersion) {
        std::fputs(early.message.c_str(), stdout);
        if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
        std::fprintf(stderr, "vamelko: cannot write to standard output: %s\n", std::strerror(errno));
        return 1;
    }
    if (early.action == CommandLine::Action::UsageError) {
        std::fputs(early.message.c_str(), stderr);
        return 2;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvenoli Professional"));
    QApplication::setApplicationVersion(QString::fromLatin1(programVersion()));
    // Ties the windows to the installed desktop entry (icon, name, Wayland app id).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kvn.Tarvenoli"));
    // Qt has taken its own options (-platform, -style, ...) out of the arguments by now.
    const CommandLine line = parseCommandLine(argumentsOf(QApplication::arguments()));
    if (line.action == CommandLine::Action::UsageError) {
        std::fputs(line.message.c_str(), stderr);
        return 2;
    }
    if (!line.settingsFile.empty()) setenv("TARVENOLI_SETTINGS", line.settingsFile.c_str(), 1);
    installQtMessageBoxes();
    if (startProgram(line.fileName)) application.exec();
    shutDownProgram();
    return 0;
}
