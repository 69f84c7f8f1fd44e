// Editing a pattern from the keyboard and the wheel: the focus cell, the Loudness keys, clearing
// a selected rectangle, stepping a cell's loudness with the wheel, and Escape leaving a prompt.

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QWheelEvent>

#include "document/document.h"
#include "document/document_edit.h"
#include "gui_fixture.h"
#include "platform/midi_test_devices.h"
#include "ui/pattern/pattern_window.h"
#include "ui/shell/command_table.h"
#include "ui/shell/frame_window.h"
#include "ui/shell/shell_context.h"

namespace {
// All notches travel in one event, so -2 is a single turn of -240 units and tests that the window
// takes several steps from one event.
void turnWheel(PatternWindow* window, QPoint at, int notches)
{
    const QPointF local(at);
    QWheelEvent event(local, window->mapToGlobal(local), QPoint(), QPoint(0, notches * 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window, &event);
}

// Looks for a label with exactly this text anywhere under the frame. Labels of closed prompts may
// still exist, so only visible ones count.
bool promptShown(const char* text)
{
    for (QLabel* label : theFrame()->findChildren<QLabel*>())
        if (label->isVisible() && label->text() == QLatin1String(text)) return true;
    return false;
}

// Counts every filled cell of a pattern. Tests compare it with an exact number to show that an
// edit touched no cell besides the intended ones.
int filledCells(const Document& d, int pattern)
{
    int filled = 0;
    for (int line = 0; line < LinesPerPattern; ++line)
        for (int step = 0; step < StepsPerLine; ++step) filled += cellAt(d, pattern, line, step) != 0;
    return filled;
}
}  // namespace

class PatternKeyboardTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ProgramFixture> program;

private slots:
    void initTestCase() { program = std::make_unique<ProgramFixture>(); }
    void cleanupTestCase() { program.reset(); }
    void init()
    {
        program->reset();
        PatternWindow* window = program->pattern(1);
        QVERIFY(window);
        window->setFocus();
    }

    void arrowsMoveTheFocusCellWithinThePattern()
    {
        const Document& d = program->document();
        PatternWindow* window = program->pattern(1);
        QCOMPARE(window->focusCell(), QPoint(0, 0));
        QTest::keyClick(window, Qt::Key_Right);
        QTest::keyClick(window, Qt::Key_Right);
        QTest::keyClick(window, Qt::Key_Down);
        QCOMPARE(window->focusCell(), QPoint(2, 1));  // x step, y line
        // It stops at the edges of the pattern.
        QTest::keyClick(window, Qt::Key_Up);
        QTest::keyClick(window, Qt::Key_Up);
        QTest::keyClick(window, Qt::Key_Left);
        QTest::keyClick(window, Qt::Key_Left);
        QTest::keyClick(window, Qt::Key_Left);
        QCOMPARE(window->focusCell(), QPoint(0, 0));
        // The last step in use is division times beats minus one: 4 and 4 would give 15. The 70
        // presses are meant to run well past it.
        const int last = d.values.Division * d.values.BeatsPerMeasure - 1;
        for (int i = 0; i < 70; ++i) QTest::keyClick(window, Qt::Key_Right);
        QCOMPARE(window->focusCell(), QPoint(last, 0));
        // Moving about is no edit: the document stays unmodified and the pattern empty.
        QVERIFY(!d.session.Modified);
        QCOMPARE(filledCells(d, 0), 0);

        // The focus cell shows: its ring differs from the cell next to it.
        const QImage shown = window->grab().toImage();
        // cellRect takes the line first and then the step, the other way round from focusCell,
        // whose x is the step.
        const QRect focus = window->ComputeGridGeometry().cellRect(0, last, d.values.Division);
        const QRect plain = window->ComputeGridGeometry().cellRect(1, last, d.values.Division);
        // One pixel inside the corner lies on the ring; the cell below it, empty as well, gives
        // the look without one.
        QVERIFY(pixelAt(shown, focus.topLeft() + QPoint(1, 1)) != pixelAt(shown, plain.topLeft() + QPoint(1, 1)));
    }

    void digitsAndEnterSetTheFocusCellAndSoundIt_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("velocity");
        // The keys climb by 20 up to 100 for key 5; key 6 then gives the MIDI maximum of 127.
        QTest::newRow("1 softest") << int(Qt::Key_1) << 20;
        QTest::newRow("2") << int(Qt::Key_2) << 40;
        QTest::newRow("3") << int(Qt::Key_3) << 60;
        QTest::newRow("4") << int(Qt::Key_4) << 80;
        QTest::newRow("5") << int(Qt::Key_5) << 100;
        QTest::newRow("6 loudest") << int(Qt::Key_6) << 127;
        // Enter has no value of its own: it takes the session's loudness, which the test sets to
        // 60 beforehand.
        QTest::newRow("Enter: the control's value") << int(Qt::Key_Return) << 60;
    }
    void digitsAndEnterSetTheFocusCellAndSoundIt()
    {
        QFETCH(int, key);
        QFETCH(int, velocity);
        Document& d = program->document();
        d.session.Loudness = 60;
        PatternWindow* window = program->pattern(1);
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Right);
        // Cleared after the moves, so the single message expected below is the one the key itself
        // sends.
        platform::clearRecordedMidiMessages();
        QTest::keyClick(window, Qt::Key(key));
        QCOMPARE(int(cellAt(d, 0, 1, 1)), velocity);
        QCOMPARE(filledCells(d, 0), 1);
        QVERIFY(d.session.Modified);
        const auto messages = platform::recordedMidiMessages();
        QCOMPARE(messages.size(), size_t(1));
        // A note-on packed into one number: status with the channel from 0 in the low byte, then
        // the key, then the velocity. Channel 10, key 38 and velocity 60 would give 0x3C2699.
        const uint32_t expected =
            uint32_t(0x90 + d.session.Channel - 1) | (uint32_t(kitKey(d, 1) & 0xFF) << 8) | (uint32_t(velocity) << 16);
        QCOMPARE(messages[0].message, expected);
        // And the cell shows it.
        QTRY_COMPARE(pixelAt(window, cellCentre(window, 1, 1)), velocityColor(uint8_t(velocity)));
    }

    void deleteClearsTheFocusCellOrTheSelectedRectangle()
    {
        Document& d = program->document();
        PatternWindow* window = program->pattern(1);
        for (int line = 0; line < 4; ++line)
            for (int step = 0; step < 4; ++step) setCellAt(d, 0, line, step, 90);
        QTest::keyClick(window, Qt::Key_Delete);
        QCOMPARE(int(cellAt(d, 0, 0, 0)), 0);
        // Sixteen cells were filled and nothing was selected, so Delete takes just the one under
        // the focus.
        QCOMPARE(filledCells(d, 0), 15);

        // Shift+arrows from (step 1, line 1) to (step 2, line 2); Backspace clears those four.
        QTest::keyClick(window, Qt::Key_Right);
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(window, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(window->selectedCells(), QRect(1, 1, 2, 2));
        QTest::keyClick(window, Qt::Key_Backspace);
        QCOMPARE(filledCells(d, 0), 11);
        for (int line = 1; line <= 2; ++line)
            for (int step = 1; step <= 2; ++step) QCOMPARE(int(cellAt(d, 0, line, step)), 0);
        // These two lie just outside the rectangle, one diagonally and one to its right, and would
        // be lost if its size were one too large.
        QCOMPARE(int(cellAt(d, 0, 3, 3)), 90);
        QCOMPARE(int(cellAt(d, 0, 1, 3)), 90);
        // The rectangle was one edit: one undo brings all four back.
        QVERIFY(undoEdit(d));
        QCOMPARE(filledCells(d, 0), 15);
        QVERIFY(redoEdit(d));
        QCOMPARE(filledCells(d, 0), 11);

        // A plain arrow ends the selection: Delete then clears the focus cell alone.
        QTest::keyClick(window, Qt::Key_Right);
        QVERIFY(window->selectedCells().isEmpty());
        QTest::keyClick(window, Qt::Key_Delete);
        QCOMPARE(int(cellAt(d, 0, 2, 3)), 0);
        QCOMPARE(filledCells(d, 0), 10);
    }

    void wheelStepsAFilledCellThroughTheSixLoudnessValues()
    {
        Document& d = program->document();
        PatternWindow* window = program->pattern(1);
        setCellAt(d, 0, 4, 2, 60);
        const QPoint cell = cellCentre(window, 4, 2);
        turnWheel(window, cell, 1);
        QCOMPARE(int(cellAt(d, 0, 4, 2)), 80);
        QVERIFY(d.session.Modified);
        // 80 goes to 100 and 127 in two notches; the other three must stay there and not wrap
        // round to the softest.
        for (int notch = 0; notch < 5; ++notch) turnWheel(window, cell, 1);
        QCOMPARE(int(cellAt(d, 0, 4, 2)), 127);  // stays at the loudest
        // Two notches in one event: 127 to 100 to 80.
        turnWheel(window, cell, -2);
        QCOMPARE(int(cellAt(d, 0, 4, 2)), 80);
        // A recorded velocity between two steps goes to the next step in the wheel's direction.
        setCellAt(d, 0, 4, 2, 90);
        // 90 lies between 80 and 100, so a notch down lands on 80 rather than on 70.
        turnWheel(window, cell, -1);
        QCOMPARE(int(cellAt(d, 0, 4, 2)), 80);
        // Three notches reach 20 by way of 60 and 40; the other five must leave the cell filled.
        for (int notch = 0; notch < 8; ++notch) turnWheel(window, cell, -1);
        QCOMPARE(int(cellAt(d, 0, 4, 2)), 20);  // softest, never cleared

        // Over an empty cell the wheel changes nothing.
        d.session.Modified = false;
        turnWheel(window, cellCentre(window, 5, 2), 1);
        QCOMPARE(int(cellAt(d, 0, 5, 2)), 0);
        QVERIFY(!d.session.Modified);
    }

    // Three edits seen, three undone: a notch on a cell already at the loudest is no edit.
    void aWheelStepThatChangesNothingLeavesNoUndoStep()
    {
        Document& d = program->document();
        PatternWindow* window = program->pattern(1);
        QVERIFY(!canUndo(d));
        // editCell records a history step, unlike the setCellAt used for preparing cells in other
        // tests, so the first filling counts among the three edits.
        editCell(d, 0, 1, 0, 127);
        turnWheel(window, cellCentre(window, 1, 0), 1);
        editCell(d, 0, 2, 0, 60);
        turnWheel(window, cellCentre(window, 2, 0), 1);
        QCOMPARE(int(cellAt(d, 0, 2, 0)), 80);
        for (int expected : {60, 0}) {
            QVERIFY(undoEdit(d));
            QCOMPARE(int(cellAt(d, 0, 2, 0)), expected);
            QCOMPARE(int(cellAt(d, 0, 1, 0)), 127);
        }
        QVERIFY(undoEdit(d));
        QCOMPARE(int(cellAt(d, 0, 1, 0)), 0);
        QVERIFY(!canUndo(d));
    }

    void escapeLeavesEveryClickPromptWithNothingChanged_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("Clear beat") << int(CMD_CLEAR_BEAT) << int(ClickMode::ClearBeat)
                                    << QStringLiteral("Click over the column");
        // An empty prompt text means that the row checks only the armed mode, not a label.
        QTest::newRow("Clear a line") << int(CMD_CLEAR_LINE) << int(ClickMode::ClearLine) << QString();
        QTest::newRow("Auto Generator") << int(CMD_AUTO_GENERATOR) << int(ClickMode::AutoFill) << QString();
    }
    void escapeLeavesEveryClickPromptWithNothingChanged()
    {
        QFETCH(int, command);
        QFETCH(int, mode);
        QFETCH(QString, prompt);
        Document& d = program->document();
        PatternWindow* window = program->pattern(1);
        setCellAt(d, 0, 3, 3, 90);
        d.session.Modified = false;
        DispatchCommand(command);
        QVERIFY(clickModeArmed(ClickMode(mode)));
        if (!prompt.isEmpty()) QVERIFY(promptShown(prompt.toLatin1().constData()));
        // The focus goes back to the pattern window, so this covers Escape pressed there; the test
        // after this one presses it in the prompt.
        window->setFocus();
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(!clickModeArmed(ClickMode(mode)));
        if (!prompt.isEmpty()) QTRY_VERIFY(!promptShown(prompt.toLatin1().constData()));
        // The next click toggles a cell again, as with no prompt.
        clickWindow(window, cellCentre(window, 3, 3));
        // The one filled cell is toggled off, and no cell is filled anywhere else by a command
        // still at work.
        QCOMPARE(int(cellAt(d, 0, 3, 3)), 0);
        QCOMPARE(int(cellAt(d, 0, 7, 3)), 0);
        QCOMPARE(filledCells(d, 0), 0);
    }

    void escapeInThePromptItselfLeavesTheMode()
    {
        DispatchCommand(CMD_CLEAR_BEAT);
        QVERIFY(clickModeArmed(ClickMode::ClearBeat));
        QDialog* prompt = nullptr;
        // The prompt is found as the visible dialog under the frame. If none is visible the
        // pointer stays null and the test ends before the key is sent.
        for (QDialog* dialog : theFrame()->findChildren<QDialog*>())
            if (dialog->isVisible()) prompt = dialog;
        QVERIFY(prompt);
        QTest::keyClick(prompt, Qt::Key_Escape);
        QVERIFY(!clickModeArmed(ClickMode::ClearBeat));
    }
};

VAMELKO_GUI_TEST_MAIN(PatternKeyboardTest)
#include "pattern_keyboard_test.moc"
