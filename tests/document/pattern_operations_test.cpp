/*
 * Runs the operations on whole patterns, lines and steps on small documents and compares the
 * cells, titles, number of patterns in use and Modified flag afterwards. Patterns are addressed by
 * index from 0, except that ClonePattern takes and createNewPattern returns a number counted from
 * 1. Operations that can refuse return 0 and must then leave the document unchanged. The mapping
 * of steps to a new length is checked on bare arrays first and then through the document, where
 * the division and beats supply the lengths.
 */
#include "document_fixture.h"

#include "document/pattern_operations.h"
#include "support/test_support.h"

namespace {

using testing_support::MessageBoxRecorder;

// With `boxes` in place, a test can check that an operation shows no message box, even when it
// refuses.
class PatternOperationsTest : public DocumentTest {
protected:
    MessageBoxRecorder boxes;
};

TEST_F(PatternOperationsTest, CreateNewPatternCountsItIn)
{
    // The document starts with one pattern, so the new one is number 2 at index 1 and becomes the
    // current one. An added empty pattern does not count as a change.
    EXPECT_EQ(createNewPattern(d), 2);
    EXPECT_EQ(patternsInUse(d), 2);
    EXPECT_EQ(d.session.NextPatternNumber, 3);
    EXPECT_EQ(currentPattern(d), 1);
    EXPECT_FALSE(d.session.Modified);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(PatternOperationsTest, HundredthPatternIsTheLast)
{
    // With 99 in use there is room for one more. After that both ways of making a pattern return
    // 0, and the next number rests at 101.
    usePatterns(99);
    EXPECT_EQ(createNewPattern(d), 100);
    EXPECT_EQ(createNewPattern(d), 0);
    EXPECT_EQ(ClonePattern(d, 1), 0);
    EXPECT_TRUE(boxes.shown().empty());  // the frame's guard warns before either
    EXPECT_EQ(patternsInUse(d), 100);
    EXPECT_EQ(d.session.NextPatternNumber, 101);
    EXPECT_EQ(currentPattern(d), 99);
    EXPECT_FALSE(d.session.Modified);
}

TEST_F(PatternOperationsTest, CloneFillsFirstFreePattern)
{
    usePatterns(5);
    markPattern(2, "Verse");
    setCellAt(d, 2, 24, 63, 77);
    // Number 3 is index 2, and the copy goes to index 5, the first after the five in use. The note
    // in the very last cell shows that the copy reaches the pattern's end.
    ASSERT_EQ(ClonePattern(d, 3), 1);
    EXPECT_EQ(patternCells(5), patternCells(2));
    EXPECT_EQ(patternTitle(d, 5), "Clone of pattern #3");
    EXPECT_EQ(patternTitle(d, 2), "Verse");
    EXPECT_TRUE(d.session.Modified);
    EXPECT_EQ(patternsInUse(d), 5);  // counted in by the new-pattern command that follows
    EXPECT_EQ(createNewPattern(d), 6);
}

TEST_F(PatternOperationsTest, CloneTitleKeepsTheWholeNumberInNineteenCharacters)
{
    usePatterns(99);
    ASSERT_EQ(ClonePattern(d, 12), 1);
    // "Clone of pattern #" has 18 characters, so a number with one digit fits in 19 and 12 would
    // make 20. The short form has 16, which leaves room for the three digits of 100.
    EXPECT_EQ(patternTitle(d, 99), "Clone of patt. #12");
    EXPECT_EQ(cloneTitle(9), "Clone of pattern #9");
    EXPECT_EQ(cloneTitle(100), "Clone of patt. #100");
    EXPECT_EQ(cloneTitle(100).size(), 19u);
}

TEST_F(PatternOperationsTest, CloneRefusesNumbersNamingNoPattern)
{
    usePatterns(5);
    markPattern(4, "Last");
    // 6 is the first number past the five in use. The checks after the loop look at index 5, where
    // a clone would have landed.
    for (int number : {0, -1, 6, 100, 101, 999}) {
        EXPECT_EQ(ClonePattern(d, number), 0) << number;
    }
    EXPECT_TRUE(PatternIsEmpty(d, 5));
    EXPECT_EQ(patternTitle(d, 5), "Untitled");
    EXPECT_FALSE(d.session.Modified);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(PatternOperationsTest, BlankPatternEmptiesEveryCellOfThatPatternOnly)
{
    usePatterns(3);
    for (int pattern = 0; pattern < 3; ++pattern)
        for (int line = 0; line < LinesPerPattern; ++line) setCellAt(d, pattern, line, 63, 5);
    // The cells checked in the neighbours are on the last line of pattern 0 and the first of
    // pattern 2, so clearing a line too many on either side shows.
    BlankPattern(d, 1);
    EXPECT_TRUE(PatternIsEmpty(d, 1));
    EXPECT_EQ(cellAt(d, 0, 24, 63), 5);
    EXPECT_EQ(cellAt(d, 2, 0, 63), 5);
    EXPECT_TRUE(d.session.Modified);
}

TEST_F(PatternOperationsTest, ClearBeatAndClearLine)
{
    for (int line = 0; line < LinesPerPattern; ++line)
        for (int step = 0; step < StepsPerLine; ++step) setCellAt(d, 0, line, step, 1);
    // A beat is one step down through the lines, not a group of steps, so steps 4 and 6 must stay.
    ClearBeat(d, 0, 5);
    for (int line = 0; line < LinesPerPattern; ++line) {
        EXPECT_EQ(cellAt(d, 0, line, 5), 0) << line;
        EXPECT_EQ(cellAt(d, 0, line, 4), 1);
        EXPECT_EQ(cellAt(d, 0, line, 6), 1);
    }
    EXPECT_TRUE(d.session.Modified);

    // Reset here so that the last check speaks for ClearLine and not for the ClearBeat before it.
    d.session.Modified = false;
    ClearLine(d, 0, 24);
    EXPECT_EQ(lineCells(0, 24), std::vector<uint8_t>(StepsPerLine, 0));
    EXPECT_EQ(cellAt(d, 0, 23, 63), 1);
    EXPECT_TRUE(d.session.Modified);
}

// A fixed sequence of numbers, repeated, counting its draws.
struct FixedSource {
    std::vector<uint32_t> values;
    int draws = 0;
    // The function returned holds a pointer to this object, which must therefore outlive it.
    // `values` must not be empty, since the index is taken modulo its size. The count stays here,
    // where a test can read it after the call.
    RandomSource source()
    {
        return [this] { return values[size_t(draws++) % values.size()]; };
    }
};

TEST_F(PatternOperationsTest, AutoFillSetsPercentOfPatternLength)
{
    d.values.Division = 4;
    d.values.BeatsPerMeasure = 4;
    d.session.Loudness = 100;
    // The pattern has 4 x 4 = 16 steps, and 50 % of them makes 8 notes. Draws are taken modulo 16,
    // so 1000 gives 8. Eight draws place a note and four meet a taken step, 12 in all.
    FixedSource random{{3, 3, 19, 1000, 7, 35, 2, 6, 8, 11, 12, 14}};
    EXPECT_EQ(AutoFill(d, 0, 7, 50, random.source()), 8);
    // 3, (3 again: retried), 19 -> 3 (taken: retried), 1000 -> 8, 7, 35 -> 3 (taken), 2, 6, 8 (taken), 11, 12, 14
    EXPECT_EQ(random.draws, 12);
    for (int step : {3, 8, 7, 2, 6, 11, 12, 14}) EXPECT_EQ(cellAt(d, 0, 7, step), 100) << step;
    int filled = 0;
    for (int step = 0; step < StepsPerLine; ++step) filled += cellAt(d, 0, 7, step) != 0;
    EXPECT_EQ(filled, 8);
    // Steps beyond the 16 of the pattern stay empty although the line has room for them.
    for (int step = 16; step < StepsPerLine; ++step) EXPECT_EQ(cellAt(d, 0, 7, step), 0);
    EXPECT_TRUE(d.session.Modified);
}

TEST_F(PatternOperationsTest, AutoFillAtZeroPercentSetsNothingButCountsAsChange)
{
    FixedSource random{{1}};
    EXPECT_EQ(AutoFill(d, 0, 0, 0, random.source()), 0);
    EXPECT_EQ(random.draws, 0);
    EXPECT_TRUE(PatternIsEmpty(d, 0));
    EXPECT_TRUE(d.session.Modified);
}

TEST_F(PatternOperationsTest, AutoFillGivesEachNoteThirtyTwoDrawsAndKeepsNotes)
{
    d.values.Division = 4;
    d.values.BeatsPerMeasure = 4;
    for (int step = 0; step < 16; ++step) setCellAt(d, 0, 2, step, 55);
    FixedSource random{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}};
    // The 16 steps are full, so each of the 8 wanted notes uses up its 32 draws and is given up:
    // 256 draws and no note. Without that bound a full line would keep the search going for good.
    EXPECT_EQ(AutoFill(d, 0, 2, 50, random.source()), 0);
    EXPECT_EQ(random.draws, 8 * 32);
    std::vector<uint8_t> expected(StepsPerLine, 0);
    std::fill(expected.begin(), expected.begin() + 16, uint8_t(55));
    EXPECT_EQ(lineCells(0, 2), expected);
}

TEST_F(PatternOperationsTest, AutoFillUsesLowByteOfLoudness)
{
    d.session.Loudness = 0x17F;
    FixedSource random{{0}};
    AutoFill(d, 0, 0, 1, random.source());  // 1 % of 32 steps rounds down to no note
    EXPECT_EQ(cellAt(d, 0, 0, 0), 0);
    // 4 % of 32 steps is 1.28, so one note is set, at step 0. A cell is one byte, so 0x17F leaves
    // 0x7F.
    AutoFill(d, 0, 0, 4, random.source());
    EXPECT_EQ(cellAt(d, 0, 0, 0), 0x7F);
}

TEST_F(PatternOperationsTest, CopyAndMoveLine)
{
    // Notes on the first, a middle and the last step show a copy that stops short.
    for (int step : {0, 31, 63}) setCellAt(d, 0, 3, step, uint8_t(step + 1));
    setCellAt(d, 0, 9, 10, 99);
    const auto source = lineCells(0, 3);

    CopyLine(d, 0, 3, 9);
    EXPECT_EQ(lineCells(0, 9), source);  // the old note at step 10 is overwritten
    EXPECT_EQ(lineCells(0, 3), source);
    EXPECT_TRUE(d.session.Modified);

    MoveLine(d, 0, 3, 20);
    EXPECT_EQ(lineCells(0, 20), source);
    EXPECT_EQ(lineCells(0, 3), std::vector<uint8_t>(StepsPerLine, 0));

    // Copying and then clearing the source would empty the line here, so this case has to be told
    // apart.
    MoveLine(d, 0, 20, 20);  // onto itself: the notes stay
    EXPECT_EQ(lineCells(0, 20), source);
}

TEST_F(PatternOperationsTest, PurgeMovesPatternsWithNotesDown)
{
    usePatterns(4);
    markPattern(0, "Zero");
    // A title does not keep a pattern: 1 and 3 have one but no notes, so they go, and pattern 2
    // moves down to 1 with its cells and title.
    setPatternTitle(d, 1, "Empty one");
    markPattern(2, "Two");
    setCellAt(d, 2, 24, 63, 3);
    setPatternTitle(d, 3, "Empty three");
    const auto two = patternCells(2);
    d.tables.songVector[0] = 3;

    PurgeEmptyPatterns(d);
    EXPECT_EQ(patternsInUse(d), 2);
    EXPECT_EQ(d.session.NextPatternNumber, 3);
    EXPECT_EQ(patternTitle(d, 0), "Zero");
    EXPECT_EQ(patternTitle(d, 1), "Two");
    EXPECT_EQ(patternCells(1), two);
    for (int pattern : {2, 3}) {
        EXPECT_TRUE(PatternIsEmpty(d, pattern));
        EXPECT_EQ(patternTitle(d, pattern), "Untitled");
    }
    EXPECT_EQ(d.tables.songVector[0], 3);  // the song is not renumbered
    EXPECT_TRUE(d.session.Modified);
}

TEST_F(PatternOperationsTest, PurgeOfEmptyPatternsLeavesNone)
{
    usePatterns(5);
    setPatternTitle(d, 4, "Named but empty");
    PurgeEmptyPatterns(d);
    // Purging does not hold back a last pattern: with no notes anywhere none stays in use, and the
    // next number falls back to 1.
    EXPECT_EQ(patternsInUse(d), 0);
    EXPECT_EQ(d.session.NextPatternNumber, 1);
    EXPECT_EQ(patternTitle(d, 4), "Untitled");
}

TEST_F(PatternOperationsTest, DeleteShiftsLaterPatternsDown)
{
    usePatterns(5);
    for (int pattern = 0; pattern < 5; ++pattern) markPattern(pattern, "P" + std::to_string(pattern));
    const auto three = patternCells(3), four = patternCells(4);

    // The index counts from 0, unlike the number ClonePattern takes, so 2 removes "P2". P3 and P4
    // move down, and index 4 must end up blank and untitled, not as a second P4.
    ASSERT_EQ(DeletePattern(d, 2), 1);
    EXPECT_EQ(patternTitle(d, 2), "P3");
    EXPECT_EQ(patternTitle(d, 3), "P4");
    EXPECT_EQ(patternCells(2), three);
    EXPECT_EQ(patternCells(3), four);
    EXPECT_TRUE(PatternIsEmpty(d, 4));
    EXPECT_EQ(patternTitle(d, 4), "Untitled");
    EXPECT_EQ(patternsInUse(d), 4);
    EXPECT_EQ(d.session.NextPatternNumber, 5);
    EXPECT_TRUE(d.session.Modified);
}

TEST_F(PatternOperationsTest, DeleteLastAndOnlyPattern)
{
    markPattern(0, "Only");
    ASSERT_EQ(DeletePattern(d, 0), 1);
    EXPECT_EQ(patternsInUse(d), 0);
    EXPECT_EQ(d.session.NextPatternNumber, 1);
    EXPECT_TRUE(PatternIsEmpty(d, 0));
    EXPECT_EQ(patternTitle(d, 0), "Untitled");
    EXPECT_EQ(DeletePattern(d, 0), 0);  // nothing left to delete
    EXPECT_EQ(patternsInUse(d), 0);
}

TEST_F(PatternOperationsTest, DeleteRefusesPatternNotInUse)
{
    usePatterns(3);
    d.session.Modified = false;
    // With three in use, index 3 is the first to be refused, although the store has room for it.
    for (int pattern : {-1, 3, 99, 100}) EXPECT_EQ(DeletePattern(d, pattern), 0) << pattern;
    EXPECT_EQ(patternsInUse(d), 3);
    EXPECT_FALSE(d.session.Modified);
}

TEST_F(PatternOperationsTest, RenameCutsToNineteenCharacters)
{
    RenamePattern(d, 0, "A title longer than the field");
    // The title field has 20 bytes, one more than the text it keeps; the cut falls right after
    // "than".
    EXPECT_EQ(patternTitle(d, 0), "A title longer than");
    EXPECT_TRUE(d.session.Modified);
}

TEST(RescaleSteps, MapsProportionallyAndLaterStepWins)
{
    struct Case {
        int newLength, oldLength, from, to;
    };
    // A step goes to from x newLength / oldLength, rounded down: 5 x 12 / 32 = 1.875 gives 1, and
    // 63 x 32 / 64 = 31.5 gives 31.
    const Case cases[] = {
        {64, 32, 3, 6},                    // 8 x 4 to 16 x 4
        {64, 32, 31, 62}, {12, 32, 5, 1},  // 8 x 4 to 3 x 4: 5 x 12 / 32
        {32, 64, 63, 31},                  // steps beyond the pattern length are mapped too
        {32, 32, 17, 17}, {64, 16, 15, 60},
    };
    for (const auto& c : cases) {
        uint8_t in[StepsPerLine] = {};
        // Not initialised, so the loop over the steps also checks that rescaleSteps writes the
        // empty cells.
        uint8_t out[StepsPerLine];
        in[c.from] = 42;
        rescaleSteps(in, out, c.newLength, c.oldLength);
        for (int step = 0; step < StepsPerLine; ++step)
            EXPECT_EQ(out[step], step == c.to ? 42 : 0) << c.from << " -> " << step;
    }
}

TEST(RescaleSteps, CollisionsAndOverflow)
{
    uint8_t in[StepsPerLine] = {};
    uint8_t out[StepsPerLine];
    in[6] = 60;
    in[7] = 70;
    // 6 x 32 / 64 = 3, and 7 x 32 / 64 = 3.5 is cut to 3, so the note of step 7 replaces that of
    // step 6.
    rescaleSteps(in, out, 32, 64);  // 16 to 8: both land on 3
    EXPECT_EQ(out[3], 70);

    uint8_t wide[StepsPerLine] = {};
    wide[15] = 1;
    wide[16] = 2;  // 16 x 64 / 16 = 64: dropped
    wide[40] = 3;
    // 15 goes to 60 and fits, while 40 would go to 160 and is dropped like 16. `out` still holds
    // the 70 at step 3 from the call before, so the count of one note also shows that old contents
    // are cleared.
    rescaleSteps(wide, out, 64, 16);
    EXPECT_EQ(out[60], 1);
    int notes = 0;
    for (uint8_t cell : out) notes += cell != 0;
    EXPECT_EQ(notes, 1);

    // The mapping divides by the old length, so 0 needs its own answer: an empty line, not a copy
    // of the source.
    rescaleSteps(wide, out, 64, 0);  // no old length: nothing maps
    for (uint8_t cell : out) EXPECT_EQ(cell, 0);
}

TEST_F(PatternOperationsTest, RescalePatternsWorksOnPatternsInUse)
{
    usePatterns(2);
    d.values.Division = 8;
    d.values.BeatsPerMeasure = 4;
    setCellAt(d, 0, 0, 3, 30);
    setCellAt(d, 1, 24, 31, 31);
    setCellAt(d, 2, 0, 3, 33);  // not in use: left alone
    const std::vector<uint8_t> before(d.tables.patternStore, d.tables.patternStore + PatternStoreSize);

    // Beats come before the division here, the other way round from changeDivisionAndBeats.
    RescalePatterns(d, 4, 8);  // unchanged values
    EXPECT_TRUE(std::equal(before.begin(), before.end(), d.tables.patternStore));

    // 32 steps become 64, so 3 goes to 6 and 31 to 62. The old length comes from the document's
    // values, so a caller must set the new ones after this call, not before it.
    RescalePatterns(d, 4, 16);
    EXPECT_EQ(cellAt(d, 0, 0, 6), 30);
    EXPECT_EQ(cellAt(d, 0, 0, 3), 0);
    EXPECT_EQ(cellAt(d, 1, 24, 62), 31);
    EXPECT_EQ(cellAt(d, 2, 0, 3), 33);
    EXPECT_EQ(d.values.Division, 8);  // the caller sets the new values
}

TEST_F(PatternOperationsTest, ChangeDivisionAndBeats)
{
    d.values.Division = 8;
    d.values.BeatsPerMeasure = 4;
    setCellAt(d, 0, 1, 5, 9);
    // 8 x 4 to 3 x 4 is 32 to 12 steps, so step 5 goes to 1. Unlike RescalePatterns, this call
    // moves the notes and sets the values too.
    ASSERT_EQ(changeDivisionAndBeats(d, 3, 4), 1);
    EXPECT_EQ(cellAt(d, 0, 1, 1), 9);
    EXPECT_EQ(d.values.Division, 3);
    EXPECT_EQ(d.values.BeatsPerMeasure, 4);
    EXPECT_TRUE(d.session.Modified);

    d.session.Modified = false;
    // One bad number is enough for a refusal: 9 fails beside a valid 4, and 5 beats beside a valid
    // 8. Neither the values nor the notes may have changed by then.
    EXPECT_EQ(changeDivisionAndBeats(d, 9, 4), 0);
    EXPECT_EQ(changeDivisionAndBeats(d, 8, 5), 0);
    EXPECT_EQ(d.values.Division, 3);
    EXPECT_EQ(cellAt(d, 0, 1, 1), 9);
    EXPECT_FALSE(d.session.Modified);
}

TEST(TimeSeededRandomSource, GivesVaryingNumbers)
{
    auto random = timeSeededRandomSource();
    const uint32_t first = random();
    bool varied = false;
    // A single repeat of the first number proves nothing, so up to ten more draws may bring a
    // different one.
    for (int i = 0; i < 10 && !varied; ++i) varied = random() != first;
    EXPECT_TRUE(varied);
}

}  // namespace
