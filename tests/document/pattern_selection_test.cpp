/*
 * Runs the rectangle edits of a pattern (copy, paste, cut, delete, shift and the velocity edits)
 * on a document with six used steps. Tests write lines as short strings, apply an edit to a
 * CellRect, then compare the text read back, the groove of single cells and the rectangle
 * returned. Tests that look at undo forget the history once the cells are ready, so that one undo
 * must bring everything back and leave nothing more to undo. Cells beside the rectangle or past
 * the used steps are read too, since an edit must leave them alone.
 */
#include "document/pattern_selection.h"

#include <functional>
#include <string>
#include <vector>

#include "document/document_edit.h"
#include "document/groove_edit.h"
#include "document_fixture.h"

namespace {

// Lines written as strings over the used steps: '.' empty, a digit n the velocity 10 × n.
uint8_t velocityOf(char c) { return c == '.' ? 0 : uint8_t((c - '0') * 10); }

class PatternSelectionTest : public DocumentTest {
protected:
    // The pattern index that the helpers read and write. The lambdas in the VelocityCase table
    // pass a literal 0, because this protected constant is out of their reach, so the two must
    // stay equal.
    static constexpr int P = 0;
    void SetUp() override
    {
        // Six used steps: Division 2, 3 beats.
        d.values.Division = 2;
        // The default of lineText, the loop in lineVelocities and the edge cases all count on six
        // steps; another value here or in Division breaks them.
        d.values.BeatsPerMeasure = 3;
    }
    void writeLine(int line, const std::string& cells)
    {
        // A '.' writes 0, so writing a line again also clears its cells. Steps past the end of the
        // string keep what they had.
        for (size_t step = 0; step < cells.size(); ++step) setCellAt(d, P, line, int(step), velocityOf(cells[step]));
    }
    std::string lineText(int line, int steps = 6) const
    {
        std::string text;
        for (int step = 0; step < steps; ++step) {
            const uint8_t v = cellAt(d, P, line, step);
            // Only whole tens up to 90 have a digit: 30 reads as '3', while 35 or 100 reads as
            // '?', so an unexpected velocity cannot pass for an expected one.
            text += v == 0 ? '.' : v % 10 == 0 && v <= 90 ? char('0' + v / 10) : '?';
        }
        return text;
    }
    // For velocities that lineText can only show as '?', such as 64 or 127.
    std::vector<uint8_t> lineVelocities(int line) const
    {
        std::vector<uint8_t> row;
        for (int step = 0; step < 6; ++step) row.push_back(cellAt(d, P, line, step));
        return row;
    }
    // Probability and ratchet of a cell, as the groove edits set them.
    void giveGroove(int line, int step, int percent, int ratchet)
    {
        // The named object lives to the end of the method, so both setters run inside this edit;
        // an unnamed temporary would end before them.
        const DocumentEdit quiet(d, CellScope::none(), ModifiedRule::Keep);
        setCellProbability(d, P, line, step, percent);
        setCellRatchet(d, P, line, step, ratchet);
    }
    // A cell without groove reads as {100, 1}, which the tests expect after a delete and for cells
    // that got no groove.
    std::pair<int, int> grooveAt(int line, int step) const
    {
        return {cellProbability(d, P, line, step), cellRatchet(d, P, line, step)};
    }
    // Called after the cells are prepared and before the edit under test. Otherwise a later
    // canUndo could be answered by the preparation instead of the edit.
    void forgetHistory() { documentReplaced(d); }
};

TEST_F(PatternSelectionTest, ClipsToTheLinesAndTheUsedSteps)
{
    EXPECT_EQ(usedSteps(d), 6);
    EXPECT_EQ(clipToPattern(d, {23, 4, 5, 5}), (CellRect{23, 4, 2, 2}));
    // Cutting off a negative start also shortens the size: lines -2 to 1 leave 0 and 1, steps -1
    // to 1 leave 0 and 1.
    EXPECT_EQ(clipToPattern(d, {-2, -1, 4, 3}), (CellRect{0, 0, 2, 2}));
    EXPECT_TRUE(clipToPattern(d, {0, 6, 3, 3}).empty());
    EXPECT_TRUE(clipToPattern(d, {25, 0, 1, 1}).empty());
    EXPECT_TRUE(clipToPattern(d, {0, 0, 0, 4}).empty());
}

TEST_F(PatternSelectionTest, CopyAndPasteCarryCellsAndGrooveAndWriteEmptyCellsToo)
{
    writeLine(2, "1.3...");
    writeLine(3, ".5....");
    giveGroove(2, 2, 40, 3);
    writeLine(10, "999999");
    writeLine(11, "999999");
    forgetHistory();
    const CellClipboard clip = copyCells(d, P, {2, 1, 2, 2});
    EXPECT_FALSE(canUndo(d));  // copying changes nothing
    ASSERT_EQ(clip.lines, 2);
    ASSERT_EQ(clip.steps, 2);
    EXPECT_EQ(clip.at(0, 1).velocity, 30);
    EXPECT_EQ(clip.at(1, 0).velocity, 50);

    EXPECT_EQ(pasteCells(d, P, 10, 3, clip), (CellRect{10, 3, 2, 2}));
    // The empty cell of the copy wipes the 90 on step 3. A paste that skipped empty cells would
    // give "999939".
    EXPECT_EQ(lineText(10), "999.39");
    EXPECT_EQ(lineText(11), "9995.9");
    EXPECT_EQ(grooveAt(10, 4), std::make_pair(40, 3));
    EXPECT_EQ(grooveAt(11, 3), std::make_pair(100, 1));
    EXPECT_EQ(lineText(2), "1.3...");  // the source stays
    EXPECT_STREQ(undoName(d), "Paste");
    ASSERT_TRUE(undoEdit(d));
    EXPECT_EQ(lineText(10), "999999");
    EXPECT_EQ(lineText(11), "999999");
    EXPECT_EQ(grooveAt(10, 4), std::make_pair(100, 1));
    EXPECT_FALSE(canUndo(d));
}

TEST_F(PatternSelectionTest, PasteIsClippedAtTheLastLineAndTheLastUsedStep)
{
    writeLine(0, "123...");
    writeLine(1, "456...");
    const CellClipboard clip = copyCells(d, P, {0, 0, 2, 3});
    EXPECT_EQ(pasteCells(d, P, 24, 4, clip), (CellRect{24, 4, 1, 2}));
    EXPECT_EQ(lineText(24, 8), "....12..");  // nothing past step 6 of the pattern
    // A paste that starts outside the used area, or has an empty clipboard, returns a default
    // rectangle.
    EXPECT_EQ(pasteCells(d, P, 25, 0, clip), CellRect{});
    EXPECT_EQ(pasteCells(d, P, 0, 6, clip), CellRect{});
    EXPECT_EQ(pasteCells(d, P, 0, 0, CellClipboard{}), CellRect{});
}

TEST_F(PatternSelectionTest, CutAndDeleteEmptyTheRectangleAndResetItsGroove)
{
    // Both rounds use the same lines, so each one writes its cells and groove again and drops the
    // history of the round before.
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "delete");
        writeLine(4, "123456");
        writeLine(5, "123456");
        giveGroove(4, 2, 30, 2);
        giveGroove(4, 0, 50, 4);
        forgetHistory();
        const CellRect rect{4, 1, 1, 3};
        if (cut) {
            const CellClipboard clip = cutCells(d, P, rect);
            ASSERT_EQ(clip.steps, 3);
            // The first 30 is the velocity of step 2. The cell was also given 30 percent, which
            // the clipboard holds as its distance from 100, hence 70.
            EXPECT_EQ(clip.at(0, 1), (ClipCell{30, 70, engine::packRepeat(2, 1, 1)}));
        } else {
            deleteCells(d, P, rect);
        }
        EXPECT_EQ(lineText(4), "1...56");
        EXPECT_EQ(lineText(5), "123456");
        EXPECT_EQ(grooveAt(4, 2), std::make_pair(100, 1));
        EXPECT_EQ(grooveAt(4, 0), std::make_pair(50, 4));  // outside the rectangle
        EXPECT_STREQ(undoName(d), cut ? "Cut" : "Delete");
        EXPECT_TRUE(d.session.Modified);
        ASSERT_TRUE(undoEdit(d));
        EXPECT_EQ(lineText(4), "123456");
        EXPECT_EQ(grooveAt(4, 2), std::make_pair(30, 2));
        EXPECT_FALSE(canUndo(d));
    }
    // Emptying empty cells is no edit.
    forgetHistory();
    deleteCells(d, P, {20, 0, 3, 6});
    EXPECT_FALSE(canUndo(d));
}

struct ShiftCase {
    const char* name;
    const char* before;
    CellRect rect;  // on line 0
    ShiftDirection direction;
    const char* after;
    int stepAfter;  // where the rectangle is then
};

class ShiftTest : public PatternSelectionTest, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(ShiftTest, MovesTheCellsAndSwapsTheColumnTheyMoveOnto)
{
    const ShiftCase& c = GetParam();
    writeLine(0, c.before);
    // The same cells on the next line show whether a shift reaches past the lines of its
    // rectangle.
    writeLine(1, c.before);
    // A whole-line shift must wrap at step 5 and not draw this cell in. The default lineText stops
    // before step 7, so the cell is read by itself at the end.
    setCellAt(d, P, 0, 7, 90);  // past the used steps
    const CellRect moved = shiftCells(d, P, c.rect, c.direction);
    EXPECT_EQ(lineText(0), c.after);
    EXPECT_EQ(moved, (CellRect{0, c.stepAfter, c.rect.lines, c.rect.steps}));
    EXPECT_EQ(lineText(1), c.before);
    EXPECT_EQ(cellAt(d, P, 0, 7), 90);
}

// A block changes places with the column it moves onto: in "12.3.." steps 0 and 1 go right, the
// empty step 2 goes to step 0, and the result is ".123..". At an edge there is no such column, so
// the cells turn inside the rectangle: steps 4 and 5 of "...312" give "...321" and the rectangle
// stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShiftTest,
    ::testing::Values(ShiftCase{"OneCellRight", "1.....", {0, 0, 1, 1}, ShiftDirection::Right, ".1....", 1},
                      ShiftCase{"OntoAFilledCell", "12....", {0, 0, 1, 1}, ShiftDirection::Right, "21....", 1},
                      ShiftCase{"BlockRight", "12.3..", {0, 0, 1, 2}, ShiftDirection::Right, ".123..", 1},
                      ShiftCase{"RightEdgeWrapsInside", "...312", {0, 4, 1, 2}, ShiftDirection::Right, "...321", 4},
                      ShiftCase{"WholeLineRight", "1.2..3", {0, 0, 1, 6}, ShiftDirection::Right, "31.2..", 0},
                      ShiftCase{"OneCellLeft", ".1....", {0, 1, 1, 1}, ShiftDirection::Left, "1.....", 0},
                      ShiftCase{"BlockLeft", "4.12..", {0, 2, 1, 2}, ShiftDirection::Left, "412...", 1},
                      ShiftCase{"LeftEdgeWrapsInside", "12....", {0, 0, 1, 2}, ShiftDirection::Left, "21....", 0},
                      ShiftCase{"WholeLineLeft", "1.2..3", {0, 0, 1, 6}, ShiftDirection::Left, ".2..31", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PatternSelectionTest, ShiftCarriesTheGrooveAndIsOneStep)
{
    writeLine(6, "1.....");
    writeLine(7, ".2....");
    giveGroove(6, 0, 20, 4);
    forgetHistory();
    // On both lines the empty cell of step 2 goes to step 0 and brings its plain groove along,
    // while the groove of step 0 travels with its note to step 1. The single undo below must put
    // back both lines and the groove.
    EXPECT_EQ(shiftCells(d, P, {6, 0, 2, 2}, ShiftDirection::Right), (CellRect{6, 1, 2, 2}));
    EXPECT_EQ(lineText(6), ".1....");
    EXPECT_EQ(lineText(7), "..2...");
    EXPECT_EQ(grooveAt(6, 1), std::make_pair(20, 4));
    EXPECT_EQ(grooveAt(6, 0), std::make_pair(100, 1));
    EXPECT_STREQ(undoName(d), "Shift Right");
    ASSERT_TRUE(undoEdit(d));
    EXPECT_EQ(lineText(6), "1.....");
    EXPECT_EQ(lineText(7), ".2....");
    EXPECT_EQ(grooveAt(6, 0), std::make_pair(20, 4));
    EXPECT_EQ(grooveAt(6, 1), std::make_pair(100, 1));
    EXPECT_FALSE(canUndo(d));
}

struct VelocityCase {
    const char* name;
    // Holds the call with its arguments, so that one test body can run setVelocity, scaleVelocity
    // and rampVelocity alike.
    std::function<void(Document&, CellRect)> edit;
    const char* stepName;
    std::vector<uint8_t> after;  // of {100, 0, 50, 127, 0, 10}
};

class VelocityTest : public PatternSelectionTest, public ::testing::WithParamInterface<VelocityCase> {};

TEST_P(VelocityTest, ChangesFilledCellsOnlyAndLeavesTheGroove)
{
    const VelocityCase& c = GetParam();
    const std::vector<uint8_t> before{100, 0, 50, 127, 0, 10};
    for (int line : {8, 9})
        for (int step = 0; step < 6; ++step) setCellAt(d, P, line, step, before[size_t(step)]);
    setCellAt(d, P, 8, 6, 33);  // past the used steps: the rectangle reaches there, the edit does not
    giveGroove(8, 2, 60, 2);
    forgetHistory();
    // Eight steps wide, so the edit has to clip it to six. For a ramp this decides the slope: the
    // end value is reached on step 5, not on step 7.
    c.edit(d, {8, 0, 1, 8});
    EXPECT_EQ(lineVelocities(8), c.after);
    EXPECT_EQ(lineVelocities(9), before);
    EXPECT_EQ(cellAt(d, P, 8, 6), 33);
    EXPECT_EQ(grooveAt(8, 2), std::make_pair(60, 2));
    EXPECT_STREQ(undoName(d), c.stepName);
    ASSERT_TRUE(undoEdit(d));
    EXPECT_EQ(lineVelocities(8), before);
    EXPECT_FALSE(canUndo(d));
}

// Filled cells stay within 1 to 127, and empty ones stay 0: setting 300 gives 127, setting 0 gives
// 1. Scaling rounds, so half of 127, 63.5, becomes 64. A ramp goes by the step and counts empty
// cells too: 20 to 120 over six steps adds 20 per step, so step 2 gets 60 and step 3 gets 80. From
// 1 to 127 each step adds 25.2, so 51.4 becomes 51 and 76.6 becomes 77.
INSTANTIATE_TEST_SUITE_P(Cases, VelocityTest,
                         ::testing::Values(VelocityCase{"Set",
                                                        [](Document& d, CellRect r) { setVelocity(d, 0, r, 64); },
                                                        "Set Velocity",
                                                        {64, 0, 64, 64, 0, 64}},
                                           VelocityCase{"SetAboveTheTop",
                                                        [](Document& d, CellRect r) { setVelocity(d, 0, r, 300); },
                                                        "Set Velocity",
                                                        {127, 0, 127, 127, 0, 127}},
                                           VelocityCase{"SetZeroKeepsTheNotes",
                                                        [](Document& d, CellRect r) { setVelocity(d, 0, r, 0); },
                                                        "Set Velocity",
                                                        {1, 0, 1, 1, 0, 1}},
                                           VelocityCase{"ScaleHalf",
                                                        [](Document& d, CellRect r) { scaleVelocity(d, 0, r, 50); },
                                                        "Scale Velocity",
                                                        {50, 0, 25, 64, 0, 5}},
                                           VelocityCase{"ScaleDoubleStopsAtTheTop",
                                                        [](Document& d, CellRect r) { scaleVelocity(d, 0, r, 200); },
                                                        "Scale Velocity",
                                                        {127, 0, 100, 127, 0, 20}},
                                           VelocityCase{"ScaleDownNeverEmpties",
                                                        [](Document& d, CellRect r) { scaleVelocity(d, 0, r, 1); },
                                                        "Scale Velocity",
                                                        {1, 0, 1, 1, 0, 1}},
                                           VelocityCase{"Crescendo",
                                                        [](Document& d, CellRect r) { rampVelocity(d, 0, r, 20, 120); },
                                                        "Ramp Velocity",
                                                        {20, 0, 60, 80, 0, 120}},
                                           VelocityCase{"Decrescendo",
                                                        [](Document& d, CellRect r) { rampVelocity(d, 0, r, 120, 20); },
                                                        "Ramp Velocity",
                                                        {120, 0, 80, 60, 0, 20}},
                                           VelocityCase{"RampRounds",
                                                        [](Document& d, CellRect r) { rampVelocity(d, 0, r, 1, 127); },
                                                        "Ramp Velocity",
                                                        {1, 0, 51, 77, 0, 127}},
                                           VelocityCase{"RampOneColumn",
                                                        [](Document& d, CellRect r) {
                                                            // A single column has no distance to spread the ramp
                                                            // over, so the cell takes the start value 90. The 10
                                                            // expected on step 5 is its old velocity, not the
                                                            // end of the ramp.
                                                            rampVelocity(d, 0, {r.line, 3, 1, 1}, 90, 10);
                                                        },
                                                        "Ramp Velocity",
                                                        {100, 0, 50, 90, 0, 10}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PatternSelectionTest, EditsOutsideAnyPatternChangeNothing)
{
    writeLine(0, "123456");
    forgetHistory();
    // Pattern indices run from 0 to MaxPatterns - 1, so -1 and MaxPatterns lie just outside on
    // either side.
    deleteCells(d, -1, {0, 0, 1, 6});
    deleteCells(d, MaxPatterns, {0, 0, 1, 6});
    setVelocity(d, MaxPatterns, {0, 0, 1, 6}, 5);
    // The copy itself comes from an existing pattern and is filled, so the empty result is due to
    // the target pattern alone.
    EXPECT_EQ(pasteCells(d, -1, 0, 0, copyCells(d, P, {0, 0, 1, 6})), CellRect{});
    EXPECT_TRUE(copyCells(d, MaxPatterns, {0, 0, 1, 6}).empty());
    EXPECT_TRUE(shiftCells(d, MaxPatterns, {0, 0, 1, 6}, ShiftDirection::Left).empty());
    EXPECT_EQ(lineText(0), "123456");
    EXPECT_FALSE(canUndo(d));
}

}  // namespace
