// Every dialog can be moved and closed: it has a frame with a caption, and a question has a
// Cancel button that, like Escape, leaves the document as it was.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <functional>

#include "document/document.h"
#include "gui_fixture.h"
#include "ui/engine/control_table.h"
#include "ui/pattern/pattern_dialogs.h"
#include "ui/pattern/pattern_window.h"
#include "ui/shell/command_table.h"
#include "ui/shell/frame_window.h"
#include "ui/shell/shell_context.h"
#include "ui/windows/export_dialog.h"
#include "ui/windows/import_dialog.h"

namespace {

// Opens each question dialog through a table of callbacks: one opens it, one changes its fields,
// one reads back the part of the document at stake. The same table serves two tests: one leaves by
// Escape or Cancel and expects no change, the other presses Ok and expects one. Windows that ask
// nothing only have their frame and caption checked. A handler for the next modal dialog must be
// set before the dialog opens, because the opening call returns only when the dialog is closed.
// All tests share one program, which is reset before each.
bool framedWithCaption(const QWidget* window)
{
    const Qt::WindowFlags flags = window->windowFlags();
    // Without CustomizeWindowHint Qt chooses the decorations itself, so a missing title hint means
    // nothing; with it, the title bar has to be asked for.
    const bool titleBar = !(flags & Qt::CustomizeWindowHint) || (flags & Qt::WindowTitleHint);
    return !(flags & Qt::FramelessWindowHint) && titleBar && !window->windowTitle().isEmpty();
}

struct Question {
    const char* name;
    std::function<void()> open;             // runs the modal dialog
    std::function<void(QDialog*)> answer;   // what the user changes in it before leaving it
    std::function<std::string()> document;  // the part of the document the answer would change
};

}  // namespace

class DialogFramesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ProgramFixture> program;

    std::vector<Question> questions()
    {
        // The callbacks keep a reference to this document, so a list must not outlive it; each
        // test builds its own.
        Document& d = program->document();
        auto cellsOfLines = [&d] {
            std::string cells;
            for (int line = 0; line < 2; ++line)
                for (int step = 0; step < 4; ++step) cells += char('0' + cellAt(d, 0, line, step) % 10);
            return cells;
        };
        auto chooseLines = [](QDialog* dialog) {
            platform::controlById<QComboBox>(dialog, CopyLineFrom)->setCurrentIndex(0);
            platform::controlById<QComboBox>(dialog, CopyLineTo)->setCurrentIndex(1);
        };
        return {
            {"rename", [this] { program->pattern(1)->handleCommand(CMD_RENAME); },
             [](QDialog* dialog) { platform::controlById<QLineEdit>(dialog, RenameField)->setText("Changed"); },
             [&d] { return std::string(patternTitle(d, 0)); }},
            {"div/beat", [] { DispatchCommand(CMD_DIV_BEAT); },
             [](QDialog* dialog) {
                 // The choices have to differ from the 4/4 that init sets, or Ok would leave the
                 // string as it was.
                 platform::controlById<QRadioButton>(dialog, DivisionButtonBase + 16)->setChecked(true);
                 platform::controlById<QRadioButton>(dialog, BeatsButtonBase + 3)->setChecked(true);
             },
             [&d] { return std::to_string(d.values.Division) + "/" + std::to_string(d.values.BeatsPerMeasure); }},
            {"copy a line", [] { DispatchCommand(CMD_COPY_LINE); }, chooseLines, cellsOfLines},
            {"move a line", [] { DispatchCommand(CMD_MOVE_LINE); }, chooseLines, cellsOfLines},
            {"auto-fill",
             [this] {
                 DispatchCommand(CMD_AUTO_GENERATOR);
                 clickWindow(program->pattern(1), cellCentre(program->pattern(1), 4, 0));
             },
             [](QDialog* dialog) {
                 platform::controlById<QLineEdit>(dialog, AutoFillPercentField)->setText(QStringLiteral("50"));
             },
             [&d] {
                 // Counting the filled cells shows that something was filled without depending on
                 // which steps were picked.
                 int filled = 0;
                 for (int step = 0; step < StepsPerLine; ++step) filled += cellAt(d, 0, 4, step) != 0;
                 return std::to_string(filled);
             }},
        };
    }

private slots:
    void initTestCase() { program = std::make_unique<ProgramFixture>(); }
    void cleanupTestCase() { program.reset(); }
    void init()
    {
        program->reset();
        Document& d = program->document();
        d.values.Division = 4;
        d.values.BeatsPerMeasure = 4;
        setCellAt(d, 0, 0, 1, 7);
    }

    void questionsHaveCancelAndEscapeAndChangeNothingThen()
    {
        for (const Question& question : questions()) {
            for (const bool byEscape : {true, false}) {
                const QString row = QStringLiteral("%1 %2").arg(question.name, byEscape ? "Escape" : "Cancel");
                const std::string before = question.document();
                bool asked = false, framed = false, cancelShown = false, stayedOpen = false;
                // Checked after the dialog is closed: a failure inside its loop would leave it open.
                onNextModalDialog([&](QDialog* dialog) {
                    asked = true;
                    framed = framedWithCaption(dialog);
                    auto* cancel = platform::controlById<QPushButton>(dialog, DialogCancel);
                    // A button can count as visible while lying outside a dialog that is too
                    // small, so its geometry is checked as well.
                    cancelShown = cancel && cancel->text() == QStringLiteral("Cancel") && cancel->isVisible() &&
                                  dialog->rect().contains(cancel->geometry());
                    // The fields are changed before leaving, so the test shows that changes are
                    // dropped, not just that an untouched dialog does nothing.
                    question.answer(dialog);
                    // Without a Cancel button Escape is sent instead, so the row fails on
                    // cancelShown and no null pointer is used.
                    if (byEscape || !cancel)
                        QTest::keyClick(dialog, Qt::Key_Escape);
                    else
                        cancel->click();
                    stayedOpen = dialog->isVisible();
                    // Ends a dialog that ignored the key or click, since open() would otherwise
                    // not return; stayedOpen still records the failure.
                    if (stayedOpen) dialog->done(0);
                });
                question.open();
                QVERIFY2(asked && framed && cancelShown && !stayedOpen, qPrintable(row));
                QCOMPARE(question.document(), before);
                QVERIFY2(!program->document().session.Modified, qPrintable(row));
            }
        }
    }

    // The same answers given with Ok do change the document: the cases above can tell.
    void okTakesTheAnswers()
    {
        for (const Question& question : questions()) {
            const std::string before = question.document();
            onNextModalDialog([&](QDialog* dialog) {
                question.answer(dialog);
                platform::controlById<QPushButton>(dialog, DialogOk)->click();
            });
            question.open();
            QVERIFY2(question.document() != before, question.name);
            QVERIFY2(program->document().session.Modified, question.name);
            // Cleared so that the next question has to set the flag itself.
            program->document().session.Modified = false;
        }
    }

    void otherDialogsAndPromptsHaveAFrameAndCaption()
    {
        SaveClipDialog saveClip(program->frame());
        QVERIFY(framedWithCaption(&saveClip));
        UnknownKeyDialog unknownKey(program->frame(), program->document(), 99);
        QVERIFY(framedWithCaption(&unknownKey));
        for (const ClickMode mode : {ClickMode::ClearBeat, ClickMode::ClearLine, ClickMode::AutoFill}) {
            QDialog* prompt = openClickPrompt(mode, program->frame());
            QVERIFY(framedWithCaption(prompt));
            prompt->close();
        }
    }
};

VAMELKO_GUI_TEST_MAIN(DialogFramesTest)
#include "dialog_frames_test.moc"
