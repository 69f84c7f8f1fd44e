// The program's command line: its options, one file at most, quoted or not, and
// --help / --version answered on a machine without a display.

#include <QProcess>
#include <QProcessEnvironment>

#include "gui_fixture.h"
#include "ui/shell/command_line.h"

using Action = CommandLine::Action;

// The program run where no display could be opened: its exit code and what it printed.
struct DisplaylessRun {
    // Stays -1 when the program did not start, hang or crash aside, or did not end normally, so
    // such a run cannot match the expected 0 or 2.
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the built program as a separate process, because its exit code and its two output streams
// are what is tested. After a timeout or a crash the run is returned with its defaults and empty
// texts.
DisplaylessRun runWithoutDisplay(const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too, since it could name a platform such as offscreen that needs no
    // display. The rest of the environment is inherited.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VAMELKO_PROGRAM), arguments);
    DisplaylessRun run;
    if (!program.waitForFinished(30000) || program.exitStatus() != QProcess::NormalExit) return run;
    run.exitCode = program.exitCode();
    run.out = QString::fromUtf8(program.readAllStandardOutput());
    run.err = QString::fromUtf8(program.readAllStandardError());
    return run;
}

// Covers the command line on two levels: the parsing functions are called directly with lists of
// arguments, and the program itself is started to check exit codes and output.
class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void readsOptionsAndOneFile_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("settingsFile");
        // The action is kept as an int, a type that the test table can store and print without
        // further registration.
        const auto run = int(Action::Run);
        QTest::newRow("nothing") << QStringList{} << run << ""
                                 << "";
        QTest::newRow("a file") << QStringList{"/tmp/song one.rvx"} << run << "/tmp/song one.rvx"
                                << "";
        QTest::newRow("quoted") << QStringList{"\"/tmp/a b.rvx\""} << run << "/tmp/a b.rvx"
                                << "";
        // A closing quote without an opening one is dropped as well, and the space inside the name
        // is kept.
        QTest::newRow("closing quote only") << QStringList{"/tmp/a b.rvx\""} << run << "/tmp/a b.rvx"
                                            << "";
        QTest::newRow("settings") << QStringList{"--settings", "/tmp/s.ini", "x.rvx"} << run << "x.rvx"
                                  << "/tmp/s.ini";
        QTest::newRow("settings=") << QStringList{"--settings=/tmp/s.ini"} << run << ""
                                   << "/tmp/s.ini";
        // After a bare -- even something that looks like an option is taken as the file name.
        QTest::newRow("after --") << QStringList{"--", "--help"} << run << "--help"
                                  << "";
        // In this row and the other error rows the file name and the settings file are expected
        // empty, also when a usable name came first.
        QTest::newRow("two files") << QStringList{"a.rvx", "b.rvx"} << int(Action::UsageError) << ""
                                   << "";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << int(Action::UsageError) << ""
                                        << "";
        QTest::newRow("settings without a file") << QStringList{"--settings"} << int(Action::UsageError) << ""
                                                 << "";
        QTest::newRow("help") << QStringList{"x.rvx", "--help"} << int(Action::ShowHelp) << ""
                              << "";
        // Help wins over arguments the parser does not know. The Qt options are not taken out in
        // this test, so -platform reaches the parser as an unknown option.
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
        // The list holds the arguments alone, without the program name in front.
        for (const QString& argument : arguments) list.push_back(argument.toStdString());
        const CommandLine line = parseCommandLine(list);
        QCOMPARE(int(line.action), action);
        QCOMPARE(QString::fromStdString(line.fileName), fileName);
        QCOMPARE(QString::fromStdString(line.settingsFile), settingsFile);
        // The message is checked only for the actions that produce one; a plain run has no
        // expectation about it.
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
        const DisplaylessRun run = runWithoutDisplay({option});
        QCOMPARE(run.exitCode, 0);
        // The text must come on standard output, as something the user asked for; usage errors are
        // looked for on standard error instead.
        QVERIFY2(run.out.startsWith(expected), qPrintable(option));
    }

    void qtOptionsAreTakenOutBeforeTheProgramsOwn_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("left");
        // An option of this kind takes the next argument with it, and it is recognised with one
        // dash or two.
        QTest::newRow("with values") << QStringList{"-platform", "offscreen", "--style", "Fusion", "a.rvx"}
                                     << QStringList{"a.rvx"};
        // With = the value is part of the same argument, so nothing after it is removed.
        // --settings is the program's own option and stays together with its value.
        QTest::newRow("value after =") << QStringList{"-style=Fusion", "--qwindowtitle=T", "--settings", "s.ini"}
                                       << QStringList{"--settings", "s.ini"};
        // Flags have no value, so the argument after --widgetcount must survive.
        QTest::newRow("flags") << QStringList{"-reverse", "--widgetcount", "--bogus"} << QStringList{"--bogus"};
        // Removal stops at --. The marker itself is passed on, because the program's own parser
        // needs it to read what follows as file names.
        QTest::newRow("after --") << QStringList{"-reverse", "--", "-platform", "x"}
                                  << QStringList{"--", "-platform", "x"};
        // Names are compared whole: -platforms is not -platform, and a file name that starts like
        // -stylesheet is left alone.
        QTest::newRow("a name that only begins like one")
            << QStringList{"-platforms", "-stylesheets.rvx"} << QStringList{"-platforms", "-stylesheets.rvx"};
    }
    void qtOptionsAreTakenOutBeforeTheProgramsOwn()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, left);
        std::vector<std::string> list;
        for (const QString& argument : arguments) list.push_back(argument.toStdString());
        QStringList result;
        for (const std::string& argument : withoutQtOptions(list)) result << QString::fromStdString(argument);
        QCOMPARE(result, left);
    }

    // A usage error is told and ends with 2 also where no display could be opened.
    void usageErrorsNeedNoDisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("told");
        QTest::newRow("unknown option") << QStringList{"--bad-option"} << "Unknown option 'bad-option'";
        // The Qt option is gone before the program reads its own, so the error names bad-option
        // and not platform. The name is told without its dashes.
        QTest::newRow("beside a Qt option")
            << QStringList{"-platform", "xcb", "--bad-option"} << "Unknown option 'bad-option'";
        QTest::newRow("two files") << QStringList{"a.rvx", "b.rvx"} << "only one file";
    }
    void usageErrorsNeedNoDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, told);
        const DisplaylessRun run = runWithoutDisplay(arguments);
        // Exit code 2 sets a usage error apart from the 0 of help and version. The reason and the
        // usage text must both be on standard error.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(told), qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("Usage: vamelko")), qPrintable(run.err));
    }

    void aSecondFileIsAUsageError()
    {
        QProcess program;
        // Started with the inherited environment, unlike the runs above, so the same error is also
        // checked with whatever display settings the test itself has.
        program.start(QStringLiteral(VAMELKO_PROGRAM), {QStringLiteral("a.rvx"), QStringLiteral("b.rvx")});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 2);
        QVERIFY(program.readAllStandardError().contains("only one file"));
    }
};

VAMELKO_GUI_TEST_MAIN(CommandLineTest)
#include "command_line_test.moc"
