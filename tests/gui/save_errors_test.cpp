// A save that fails shows the program's warning in its real box, with a line below it that names
// the file and the reason.

#include <QMessageBox>

#include <filesystem>
#include <string>

#include "document/document.h"
#include "gui_fixture.h"
#include "ui/shell/shell_context.h"
#include "ui/shell/startup.h"

// Points Save As at a symbolic link whose target folder does not exist, captures both texts of the
// warning box while closing it, then checks that the refused save created no folder and left the
// document's path off the link.
class SaveErrorsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ProgramFixture> program;
    testing_support::TemporaryFolder folder;

private slots:
    void initTestCase() { program = std::make_unique<ProgramFixture>(); }
    void cleanupTestCase() { program.reset(); }

    void refusedSaveShowsTheWarningWithTheFileAndTheReason()
    {
        const std::filesystem::path link = folder.file("song.rvx");
        // The relative target resolves from the link's own folder, so it means gone/song.rvx
        // inside the temporary folder.
        std::filesystem::create_symlink("gone/song.rvx", link);
        installQtMessageBoxes();
        QString text, informative;
        // Set up before the command, since a modal box waits for an answer; with any other dialog
        // both strings stay empty and the comparisons below fail.
        onNextModalDialog([&](QDialog* dialog) {
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                text = box->text();
                informative = box->informativeText();
            }
            dialog->done(QMessageBox::Ok);
        });
        program->answerFileChooser(link.string());
        DispatchCommand(104);  // Save As
        platform::setMessageBoxHandler({});
        QCOMPARE(text, QStringLiteral("FILE NOT FOUND!"));
        QCOMPARE(informative.toStdString(), link.string() + ": not writing through the dangling link to '" +
                                                (folder.path() / "gone/song.rvx").string() + "'");
        QVERIFY(!std::filesystem::exists(folder.file("gone")));
        QVERIFY(program->document().state.DocumentPath != link.string());
    }
};

VAMELKO_GUI_TEST_MAIN(SaveErrorsTest)
#include "save_errors_test.moc"
