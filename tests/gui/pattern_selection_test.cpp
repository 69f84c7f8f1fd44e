// Selecting a rectangle of cells in a pattern window, with Shift+drag and with the keys, and the
// commands on it: delete, copy and paste, shift, the velocity dialog; a plain click still toggles.

#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>

#include "document/document.h"
#include "document/document_edit.h"
#include "document/groove_edit.h"
#include "engine/pelosyn.h"
#include "gui_fixture.h"
#include "ui/pattern/pattern_painter.h"
#include "ui/pattern/pattern_window.h"
#include "ui/pattern/velocity_dialog.h"
#include "ui/shell/command_table.h"
#include "ui/shell/frame_window.h"
#include "ui/shell/shell_context.h"
#include "ui/widgets/table_dialog.h"

namespace {

// The document functions count patterns from 0 and program->pattern() counts windows from 1, so P
// is the pattern shown by program->pattern(1).
constexpr int P = 0;

// The drag passes through the midpoint before the end, so the window sees it grow in two moves.
// QTest::mouseMove takes no modifier, so Shift is given with the press and the release only. The
// last processEvents lets queued work finish before the caller checks anything.
void shiftDrag(PatternWindow* window, QPoint from, QPoint to)
{
    QTest::mousePress(window, Qt::LeftButton, Qt::ShiftModifier, from);
    QTest::mouseMove(window, (from + to) / 2);
    QTest::mouseMove(window, to);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::ShiftModifier, to);
    QCoreApplication::processEvents();
}

// Press and release at one point: in an active window this selects a single cell, in an inactive
// one it only activates.
void shiftClick(PatternWindow* window, QPoint at)
{
    QTest::mouseClick(window, Qt::LeftButton, Qt::ShiftModifier, at);
    QCoreApplication::processEvents();
}

// Cells (line, step) of lines 0..lines-1 and steps 0..steps-1 := velocity.
void fill(Document& d, int lines, int steps, uint8_t velocity)
{
    // These direct writes must neither mark the document modified nor add an undo step. The tests
    // count on both: Modified is still false after a fill, and one undo of the command under test
    // leaves nothing to undo.
    for (int line = 0; line < lines; ++line)
        for (int step = 0; step < steps; ++step) setCellAt(d, P, line, step, velocity);
}

// The row is built of int, not uint8_t, so that it compares directly with the lists of plain
// numbers in the tests. Asking for more steps than were edited also shows that the neighbours were
// left alone.
std::vector<int> velocities(const Document& d, int line, int steps)
{
    std::vector<int> row;
    for (int step = 0; step < steps; ++step) row.push_back(cellAt(d, P, line, step));
    return row;
}

}  // namespace

// All tests share one running program, which init() resets before each of them, so no test may
// count on what another left behind. A test sets cells directly, selects with shiftDrag or keys,
// runs a command by key or by DispatchCommand, then reads the cells back. Selections are
// QRect(first step, first line, steps, lines), so x is the step and y the line, the reverse of the
// (line, step) order of cellAt and cellCentre.
class PatternSelectionTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ProgramFixture> program;

private slots:
    void initTestCase() { program = std::make_unique<ProgramFixture>(); }
    void cleanupTestCase() { program.reset(); }
    // Runs before each test function. When the QVERIFY fails here, Qt Test does not run the test
    // function, so the tests need not check the first window again.
    void init()
    {
        program->reset();
        PatternWindow* window = program->pattern(1);
        QVERIFY(window);
        window->setFocus();
    }

    void shiftDragThenDeleteEmptiesExactlyThoseCellsAndOneUndoBringsThemBack()
    {
        Document& d = program->document();
        PatternWindow* window = program->pattern(1);
        fill(d, 6, 8, 90);
        shiftDrag(window, cellCentre(window, 1, 2), cellCentre(window, 3, 5));
        QCOMPARE(window->selectedCells(), QRect(2, 1, 4, 3));  // x steps 2..5, y lines 1..3
        QCOMPARE(d.session.Modified, false);                   // selecting changes nothing
        QTest::keyClick(window, Qt::Key_Delete);
        for (int line = 0; line < 6; ++line)
            for (int step = 0; step < 8; ++step) {
                const bool inside = line >= 1 && line <= 3 && step >= 2 && step <= 5;
                QCOMPARE(int(cellAt(d, P, line, step)), inside ? 0 : 90);
            }
        QVERIFY(d.session.Modified);
        DispatchCommand(CMD_UNDO);
        // A single undo must restore all 12 cells, and canUndo being false afterwards shows that
        // the deletion was one step, not one for each cell.
        for (int line = 0; line < 6; ++line) QCOMPARE(velocities(d, line, 8), std::vector<int>(8, 90));
        QVERIFY(!canUndo(d));
        // Dragged the other way, up and to the left, and past the grid's left edge.
        shiftDrag(window, cellCentre(window, 4, 3), QPoint(2, cellCentre(window, 2, 0).y()));
        QCOMPARE(window->selectedCells(), QRect(0, 2, 4, 3));
    }

    void plainClickStillTogglesAndShiftClickKeepsTheWindowRules()
    {
        Document& d = program->document();
        PatternWindow* first = program->pattern(1);
        shiftClick(first, cellCentre(first, 2, 2));
        QCOMPARE(first->selectedCells(), QRect(2, 2, 1, 1));
        // A plain click toggles a cell, inside the selection too, and leaves the selection.
        clickWindow(first, cellCentre(first, 2, 2));
        // The cell was empty and takes 127. That it was selected makes no difference to a plain
        // click.
        QCOMPARE(int(cellAt(d, P, 2, 2)), 127);
        clickWindow(first, cellCentre(first, 5, 6));
        QCOMPARE(int(cellAt(d, P, 5, 6)), 127);
        clickWindow(first, cellCentre(first, 5, 6));
        QCOMPARE(int(cellAt(d, P, 5, 6)), 0);
        QCOMPARE(first->selectedCells(), QRect(2, 2, 1, 1));

        // An armed prompt takes a Shift+click as any click.
        DispatchCommand(CMD_CLEAR_BEAT);
        shiftClick(first, cellCentre(first, 7, 2));
        QVERIFY(!clickModeArmed(ClickMode::ClearBeat));
        QCOMPARE(int(cellAt(d, P, 2, 2)), 0);
        QCOMPARE(first->selectedCells(), QRect(2, 2, 1, 1));

        // The first Shift+click into an inactive window only activates it.
        DispatchCommand(CMD_CREATE_PATTERN);
        PatternWindow* second = program->pattern(2);
        QVERIFY(second);
        // Creating the pattern has made the second window the active one, but keyClick delivers
        // straight to the first. Its selection must go now, or the next check could not tell an
        // activating click that selects nothing from one that left the old rectangle.
        QTest::keyClick(first, Qt::Key_Escape);
        QVERIFY(first->selectedCells().isEmpty());
        shiftClick(first, cellCentre(first, 4, 4));
        QVERIFY(first->selectedCells().isEmpty());
        // The window is active by now, so the same click selects. It must not toggle: the cell is
        // still 0 below.
        shiftClick(first, cellCentre(first, 4, 4));
        QCOMPARE(first->selectedCells(), QRect(4, 4, 1, 1));
        QCOMPARE(int(cellAt(d, P, 4, 4)), 0);
        // Each window keeps its own selection.
        QVERIFY(second->selectedCells().isEmpty());
    }

    void keysCopyAndPasteAtAnotherPlaceAndIntoAnotherPattern()
    {
        Document& d = program->document();
        PatternWindow* window = program->pattern(1);
        setCellAt(d, P, 0, 0, 20);
        setCellAt(d, P, 0, 1, 40);
        setCellAt(d, P, 1, 1, 60);
        {
            // The braces bound the life of this object: the edit ends when it is destroyed, before
            // documentReplaced() runs.
            const DocumentEdit quiet(d, CellScope::none(), ModifiedRule::Keep);
            setCellProbability(d, P, 0, 1, 30);
            setCellRatchet(d, P, 1, 1, 3);
        }
        documentReplaced(d);
        setCellAt(d, P, 7, 5, 99);  // where the copy's empty cell goes: emptied by the paste
        // Select lines 0..1, steps 0..1 by the keys from the focus cell at (0, 0).
        QTest::keyClick(window, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(window, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(window->selectedCells(), QRect(0, 0, 2, 2));
        QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
        // Copying leaves the document alone, so it adds no undo step.
        QVERIFY(!canUndo(d));
        // A plain arrow ends the selection and moves the focus cell, where Ctrl+V pastes.
        for (int i = 0; i < 4; ++i) QTest::keyClick(window, Qt::Key_Right);
        for (int i = 0; i < 5; ++i) QTest::keyClick(window, Qt::Key_Down);
        QCOMPARE(window->focusCell(), QPoint(5, 6));
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(velocities(d, 6, 8), (std::vector<int>{0, 0, 0, 0, 0, 20, 40, 0}));
        QCOMPARE(velocities(d, 7, 8), (std::vector<int>{0, 0, 0, 0, 0, 0, 60, 0}));
        // Probability and ratchet travel with their cells, by the same offset of 6 lines and 5
        // steps.
        QCOMPARE(cellProbability(d, P, 6, 6), 30);
        QCOMPARE(cellRatchet(d, P, 7, 6), 3);
        QCOMPARE(velocities(d, 0, 3), (std::vector<int>{20, 40, 0}));  // the copy stays
        QCOMPARE(window->selectedCells(), QRect(5, 6, 2, 2));          // what was pasted
        QCOMPARE(QString::fromLatin1(undoName(d)), QStringLiteral("Paste"));
        DispatchCommand(CMD_UNDO);
        QCOMPARE(velocities(d, 6, 8), std::vector<int>(8, 0));
        // Undo also brings back the 99 that the copy's empty cell had wiped out.
        QCOMPARE(velocities(d, 7, 8), (std::vector<int>{0, 0, 0, 0, 0, 99, 0, 0}));

        // The menu's Paste in another pattern's window.
        DispatchCommand(CMD_CREATE_PATTERN);
        PatternWindow* second = program->pattern(2);
        QVERIFY(second);
        // The command names no window, so the test waits until the new one is active before it
        // pastes.
        QTRY_VERIFY(theMdiClient()->activeSubWindow() == second->subWindow());
        DispatchCommand(CMD_PASTE_CELLS);
        QCOMPARE(int(cellAt(d, 1, 0, 0)), 20);
        QCOMPARE(int(cellAt(d, 1, 0, 1)), 40);
        QCOMPARE(int(cellAt(d, 1, 1, 1)), 60);
        QCOMPARE(cellProbability(d, 1, 0, 1), 30);
    }

    // Up and to the left of where it started, the rectangle still holds both corners.
    void shiftArrowsSelectTowardsEveryCorner()
    {
        PatternWindow* window = program->pattern(1);
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(window, Qt::Key_Right);
            QTest::keyClick(window, Qt::Key_Down);
        }
        QTest::keyClick(window, Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(window, Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(window, Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(window->selectedCells(), QRect(1, 2, 3, 2));
        QTest::keyClick(window, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(window, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(window, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(window, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(window, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(window->selectedCells(), QRect(3, 3, 2, 2));
    }

    // A shift loses nothing: the column that the selection moves onto goes to the side the
    // selection left. Only the selected lines take part, and the selection moves along, so that
    // the next Ctrl+arrow shifts the same cells again.
    void ctrlArrowsShiftTheSelectionAndItFollows()
    {
        Document& d = program->document();
        PatternWindow* window = program->pattern(1);
        setCellAt(d, P, 3, 1, 50);
        setCellAt(d, P, 4, 2, 70);
        setCellAt(d, P, 3, 3, 90);
        shiftDrag(window, cellCentre(window, 3, 1), cellCentre(window, 4, 2));
        QTest::keyClick(window, Qt::Key_Right, Qt::ControlModifier);
        // Steps 1..2 moved to 2..3; step 3, moved onto, went to step 1.
        QCOMPARE(velocities(d, 3, 5), (std::vector<int>{0, 90, 50, 0, 0}));
        QCOMPARE(velocities(d, 4, 5), (std::vector<int>{0, 0, 0, 70, 0}));
        QCOMPARE(window->selectedCells(), QRect(2, 3, 2, 2));
        QCOMPARE(QString::fromLatin1(undoName(d)), QStringLiteral("Shift Right"));
        QTest::keyClick(window, Qt::Key_Left, Qt::ControlModifier);
        // The selection, now steps 2..3, moves back onto step 1, whose 90 goes to step 3. A shift
        // right and a shift left cancel out.
        QCOMPARE(velocities(d, 3, 5), (std::vector<int>{0, 50, 0, 90, 0}));
        QCOMPARE(window->selectedCells(), QRect(1, 3, 2, 2));
        // Each Ctrl+arrow is an undo step of its own, so it takes two to get back to the start.
        DispatchCommand(CMD_UNDO);
        DispatchCommand(CMD_UNDO);
        QCOMPARE(velocities(d, 3, 5), (std::vector<int>{0, 50, 0, 90, 0}));
        QCOMPARE(velocities(d, 4, 5), (std::vector<int>{0, 0, 70, 0, 0}));
        QVERIFY(!canUndo(d));
    }

    // The columns first and second are the numbers typed into the dialog. Only the ramp has two
    // fields, so second is unused in the rows for set and scale. An empty cell stays empty
    // whatever the mode.
    void velocityDialogSetsScalesOrRampsTheSelection_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<bool>("byMenu");
        QTest::addColumn<std::vector<int>>("expected");
        // Of 100 at steps 0..7 but step 3, which is empty.
        QTest::newRow("crescendo") << VelocityRampButton << 30 << 100 << false
                                   << std::vector<int>{30, 40, 50, 0, 70, 80, 90, 100};
        // The ramp goes by the place of the step, not by the count of filled cells: from 127 to 1
        // over 7 intervals is 18 less each step. Step 3 would get 73 but is empty, and step 4
        // still gets 55.
        QTest::newRow("decrescendo") << VelocityRampButton << 127 << 1 << true
                                     << std::vector<int>{127, 109, 91, 0, 55, 37, 19, 1};
        QTest::newRow("set") << VelocitySetButton << 64 << 0 << false
                             << std::vector<int>{64, 64, 64, 0, 64, 64, 64, 64};
        // The scale is a percentage: 120 percent of 100 is 120.
        QTest::newRow("scale") << VelocityScaleButton << 120 << 0 << true
                               << std::vector<int>{120, 120, 120, 0, 120, 120, 120, 120};
    }
    void velocityDialogSetsScalesOrRampsTheSelection()
    {
        QFETCH(int, button);
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(bool, byMenu);
        QFETCH(std::vector<int>, expected);
        Document& d = program->document();
        PatternWindow* window = program->pattern(1);
        fill(d, 2, 8, 100);
        setCellAt(d, P, 0, 3, 0);
        shiftDrag(window, cellCentre(window, 0, 0), cellCentre(window, 0, 7));
        // The loop below types one value for each field listed here, so this list decides whether
        // second is used.
        const std::vector<int> fields = button == VelocityRampButton
                                            ? std::vector<int>{VelocityRampFromField, VelocityRampToField}
                                        : button == VelocitySetButton ? std::vector<int>{VelocitySetField}
                                                                      : std::vector<int>{VelocityScaleField};
        bool asked = false;
        // The handler has to be in place before the command runs, because the modal dialog holds
        // up the test until it is closed. The flag asked then proves that the dialog did open.
        onNextModalDialog([&](QDialog* dialog) {
            asked = true;
            platform::controlById<QRadioButton>(dialog, button)->setChecked(true);
            const int values[] = {first, second};
            for (size_t i = 0; i < fields.size(); ++i)
                platform::controlById<QLineEdit>(dialog, fields[i])->setText(QString::number(values[i]));
            // Button 1 accepts the dialog; button 2, in the next test, cancels it.
            static_cast<TableDialog*>(dialog)->clickButton(1);
        });
        if (byMenu)
            DispatchCommand(CMD_CELL_VELOCITY);
        else
            QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier);
        QVERIFY(asked);
        // One step more than the selection is read, and the 0 added to the expected row shows that
        // step 8 was not filled.
        QCOMPARE(velocities(d, 0, 9), [&] {
            auto row = expected;
            row.push_back(0);
            return row;
        }());
        QCOMPARE(velocities(d, 1, 8), std::vector<int>(8, 100));  // below the selection
        DispatchCommand(CMD_UNDO);
        QCOMPARE(velocities(d, 0, 8), (std::vector<int>{100, 100, 100, 0, 100, 100, 100, 100}));
        QVERIFY(!canUndo(d));
    }

    void cancelledVelocityDialogChangesNothing()
    {
        Document& d = program->document();
        PatternWindow* window = program->pattern(1);
        fill(d, 1, 4, 100);
        shiftDrag(window, cellCentre(window, 0, 0), cellCentre(window, 0, 3));
        onNextModalDialog([](QDialog* dialog) { static_cast<TableDialog*>(dialog)->clickButton(2); });
        QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(velocities(d, 0, 4), std::vector<int>(4, 100));
        // Equal velocities alone would not rule out an edit that wrote the old values back, so the
        // modified flag and the undo list are checked too.
        QVERIFY(!d.session.Modified);
        QVERIFY(!canUndo(d));
    }

    // The frame shows on the grid lines around the selection; the cells keep their colours.
    void theSelectionIsFramedAndItsCellsKeepTheirColours()
    {
        Document& d = program->document();
        PatternWindow* window = program->pattern(1);
        fill(d, 5, 6, 60);
        // Taken before the selection exists, as the reference for the two grid line points at the
        // end.
        const QImage before = shotOf(window);
        shiftDrag(window, cellCentre(window, 1, 1), cellCentre(window, 3, 4));
        const QImage after = shotOf(window);
        keepScreenshot(after, QStringLiteral("grid-selection"));
        const GridGeometry g = window->ComputeGridGeometry();
        const int division = d.values.Division;
        for (int line = 0; line < 5; ++line)
            for (int step = 0; step < 6; ++step)
                QCOMPARE(pixelAt(after, cellCentre(window, line, step)), velocityColor(60));
        // The grid line left of the selection, half way down its first line, changed; the one of
        // a line outside did not.
        const int x = g.stepLeft(1, division);
        const QPoint onFrame(x, g.lineTop(1) + g.cellHeight / 2);
        const QPoint outside(x, g.lineTop(4) + g.cellHeight / 2);
        QVERIFY(pixelAt(after, onFrame) != pixelAt(before, onFrame));
        QCOMPARE(pixelAt(after, outside), pixelAt(before, outside));
    }

    // Space must act on the playback even when cells are selected, and neither starting nor
    // stopping may change the rectangle.
    void spaceStillPlaysAndStopsWithASelection()
    {
        Document& d = program->document();
        PatternWindow* window = program->pattern(1);
        shiftDrag(window, cellCentre(window, 0, 0), cellCentre(window, 2, 2));
        QTest::keyClick(window, Qt::Key_Space);
        QVERIFY(d.session.IsPlaying);
        QTest::keyClick(window, Qt::Key_Space);
        QVERIFY(!d.session.IsPlaying);
        QCOMPARE(window->selectedCells(), QRect(0, 0, 3, 3));
    }
};

// The class has Q_OBJECT in a source file, so the generated .moc has to be included after its
// definition.
VAMELKO_GUI_TEST_MAIN(PatternSelectionTest)
#include "pattern_selection_test.moc"
