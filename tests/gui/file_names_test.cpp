// File names are the system's UTF-8 bytes wherever the program shows them.

#include <string>

#include "document/document.h"
#include "gui_fixture.h"
#include "ui/shell/command_table.h"
#include "ui/shell/frame_window.h"
#include "ui/shell/shell_context.h"

// Saves a document under a non-ASCII name and opens it again, comparing the frame's caption after
// both and the stored name after the open. The chooser's answer must be set before the command
// that asks for it.
class FileNamesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ProgramFixture> program;
    testing_support::TemporaryFolder folder;

private slots:
    void initTestCase() { program = std::make_unique<ProgramFixture>(); }
    void cleanupTestCase() { program.reset(); }

    void titleShowsANonAsciiFileName()
    {
        const std::string path = (folder.path() / "Übung.rvx").string();
        program->answerFileChooser(path);
        DispatchCommand(CMD_FILE_SAVE_AS);
        QCOMPARE(program->frame()->windowTitle(), QStringLiteral("Tarvenoli Professional  - Übung.rvx[*]"));

        // Starts a new document in between, so that the name checked below comes from the open and
        // not from the save.
        DispatchCommand(CMD_FILE_NEW);
        program->answerFileChooser(path);
        DispatchCommand(CMD_FILE_OPEN);
        QCOMPARE(std::string(fixedText(program->document().session.DocumentName, DocumentNameSize)), "Übung.rvx");
        QCOMPARE(program->frame()->windowTitle(), QStringLiteral("Tarvenoli Professional  - Übung.rvx[*]"));
    }
};

QTEST_MAIN(FileNamesTest)
#include "file_names_test.moc"
