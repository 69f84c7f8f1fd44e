// The program's command line: its options, one file at most, quoted or not, and
// --help / --version answered on a machine without a display.

#include <QProcess>
#include <QProcessEnvironment>

#include "gui_fixture.h"
#include "ui/shell/command_line.h"

using Action = CommandLine::Action;

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void readsOptionsAndOneFile_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("settingsFile");
        const auto run = int(Action::Run);
        QTest::newRow("nothing") << QStringList{} << run << ""
                                 << "";
        QTest::newRow("a file") << QStringList{"/tmp/song one.rvx"} << run << "/tmp/song one.rvx"
                                << "";
        QTest::newRow("quoted") << QStringList{"\"/tmp/a b.rvx\""} << run << "/tmp/a b.rvx"
                                << "";
        QTest::newRow("closing quote only") << QStringList{"/tmp/a b.rvx\""} << run << "/tmp/a b.rvx"
                                            << "";
        QTest::newRow("settings") << QStringList{"--settings", "/tmp/s.ini", "x.rvx"} << run << "x.rvx"
                                  << "/tmp/s.ini";
        QTest::newRow("settings=") << QStringList{"--settings=/tmp/s.ini"} << run << ""
                                   << "/tmp/s.ini";
        QTest::newRow("after --") << QStringList{"--", "--help"} << run << "--help"
                                  << "";
        QTest::newRow("two files") << QStringList{"a.rvx", "b.rvx"} << int(Action::UsageError) << ""
                                   << "";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << int(Action::UsageError) << ""
                                        << "";
        QTest::newRow("settings without a file") << QStringList{"--settings"} << int(Action::UsageError) << ""
                                                 << "";
        QTest::newRow("help") << QStringList{"x.rvx", "--help"} << int(Action::ShowHelp) << ""
                              << "";
        QTest::newRow("-h among unknown") << QStringList{"-platform", "offscreen", "-h"} << int(Action::ShowHelp) << ""
                                          << "";
        QTest::newRow("version") << QStringList{"--version"} << int(Action::ShowVersion) << ""
                                 << "";
    }
    void readsOptionsAndOneFile()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QString, fileName);
        QFETCH(QString, settingsFile);
        std::vector<std::string> list;
        for (const QString& argument : arguments) list.push_back(argument.toStdString());
        const CommandLine line = parseCommandLine(list);
        QCOMPARE(int(line.action), action);
        QCOMPARE(QString::fromStdString(line.fileName), fileName);
        QCOMPARE(QString::fromStdString(line.settingsFile), settingsFile);
        if (line.action == Action::UsageError) QVERIFY(line.message.starts_with("vamelko: "));
        if (line.action == Action::ShowVersion)
            QCOMPARE(QString::fromStdString(line.message), QStringLiteral("vamelko %1\n").arg(programVersion()));
        if (line.action == Action::ShowHelp) QVERIFY(line.message.find("--settings") != std::string::npos);
    }

    void helpAndVersionNeedNoDisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("expected");
        QTest::newRow("--help") << "--help"
                                << "Usage: vamelko";
        QTest::newRow("--version") << "--version" << QStringLiteral("vamelko %1\n").arg(programVersion());
    }
    void helpAndVersionNeedNoDisplay()
    {
        QFETCH(QString, option);
        QFETCH(QString, expected);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(VAMELKO_PROGRAM), {option});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(QString::fromUtf8(program.readAllStandardOutput()).startsWith(expected), qPrintable(option));
    }

    void aSecondFileIsAUsageError()
    {
        QProcess program;
        program.start(QStringLiteral(VAMELKO_PROGRAM), {QStringLiteral("a.rvx"), QStringLiteral("b.rvx")});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 2);
        QVERIFY(program.readAllStandardError().contains("only one file"));
    }
};

VAMELKO_GUI_TEST_MAIN(CommandLineTest)
#include "command_line_test.moc"
