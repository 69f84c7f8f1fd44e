// vamelko: the drum editor and sequencer.

#include <QApplication>

#include <string>

#include "shell/startup.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvenoli Professional"));
    // The command line is one file name, blanks included.
    std::string commandLine;
    for (int index = 1; index < argc; ++index) {
        if (index > 1)
            commandLine += ' ';
        commandLine += argv[index];
    }
    installQtMessageBoxes();
    if (startProgram(commandLine))
        application.exec();
    shutDownProgram();
    return 0;
}
