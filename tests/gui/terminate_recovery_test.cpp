// SIGTERM outside a session manager (a shutdown or logout script): the program quits at once
// without a question, what is unsaved goes to a recovery file, and the next start offers it.

#include <QtTest>

#include <signal.h>

#include "document/document.h"
#include "document/document_edit.h"
#include "document/recovery_file.h"
#include "gui_fixture.h"
#include "ui/pattern/pattern_window.h"
#include "ui/shell/command_table.h"

class TerminateRecoveryTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ProgramFixture> program;

    // Plays, raises SIGTERM and runs the events until the program has acted on it (the playback
    // stops first); false when it never did. Events are processed rather than a loop run: once
    // the program has ended its loops, a new one would end at once.
    bool terminatedWhilePlaying()
    {
        Document& d = program->document();
        program->pattern(1)->handleCommand(CMD_PLAY);
        if (!d.session.IsPlaying) return false;
        raise(SIGTERM);
        return QTest::qWaitFor([&] { return !d.session.IsPlaying; }, 20000);
    }

private slots:
    void init() { program = std::make_unique<ProgramFixture>(); }
    void cleanup() { program.reset(); }

    void unsavedChangesGoToTheRecoveryFileAndTheNextStartRestoresThem()
    {
        editCell(program->document(), 0, 4, 5, 77);
        testing_support::MessageBoxRecorder boxes;
        QVERIFY(terminatedWhilePlaying());
        QVERIFY(boxes.texts().empty());
        QVERIFY(recoveryFileExists());

        boxes.answerNext(platform::IDYES);
        program->restart();
        Document& restored = program->document();
        QCOMPARE(boxes.texts().size(), size_t(1));
        QVERIFY(boxes.texts()[0].find("Restore them now?") != std::string::npos);
        QCOMPARE(int(restored.tables.patternStore[4 * StepsPerLine + 5]), 77);
        QVERIFY(restored.session.Modified);
        QVERIFY(!recoveryFileExists());
    }

    void nothingUnsavedLeavesNoFileAndADeclinedOneIsGone()
    {
        testing_support::MessageBoxRecorder boxes;
        QVERIFY(terminatedWhilePlaying());
        QVERIFY(!recoveryFileExists());
        QVERIFY(boxes.texts().empty());

        editCell(program->document(), 0, 1, 1, 20);
        QVERIFY(terminatedWhilePlaying());
        QVERIFY(recoveryFileExists());
        boxes.answerNext(platform::IDNO);
        program->restart();
        QCOMPARE(boxes.texts().size(), size_t(1));
        QCOMPARE(int(program->document().tables.patternStore[1 * StepsPerLine + 1]), 0);
        QVERIFY(!recoveryFileExists());
    }
};

VAMELKO_GUI_TEST_MAIN(TerminateRecoveryTest)
#include "terminate_recovery_test.moc"
