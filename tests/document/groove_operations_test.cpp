// The pattern and document operations keep each cell's groove with its note, each line's offset,
// mute and solo with the line, and a pattern's settings with the pattern.
#include "document_fixture.h"

#include <cstring>
#include <functional>

#include "document/document_edit.h"
#include "document/groove_edit.h"
#include "document/pattern_operations.h"

namespace {

// A pattern's groove as bytes: its settings, then its cells' missing chance and repeat bytes.
std::vector<uint8_t> grooveOf(const Document& d, int pattern)
{
    // The missing chances and the repeats lie in one array each for the whole document, with a
    // pattern's cells in one run of PatternBytes, so the index of the pattern's first cell locates
    // both runs. The pattern's own index is not among the bytes, so equal groove compares equal
    // wherever the pattern stands.
    const engine::GrooveBlock& groove = d.tables.groove;
    const auto* settings = reinterpret_cast<const uint8_t*>(&groove.patterns[pattern]);
    std::vector<uint8_t> bytes(settings, settings + sizeof(engine::PatternGroove));
    const int first = engine::grooveCellIndex(pattern, 0, 0);
    bytes.insert(bytes.end(), groove.missingChance + first, groove.missingChance + first + PatternBytes);
    bytes.insert(bytes.end(), groove.repeat + first, groove.repeat + first + PatternBytes);
    return bytes;
}

// The groove of one cell: probability, ratchet, condition.
struct CellGroove {
    int probability, ratchet, loop, everyLoops;
    bool operator==(const CellGroove&) const = default;
};
// Reads through the document's getters, so the checks compare what a caller is told about a cell
// and not the packed bytes that grooveOf collects.
CellGroove cellGroove(const Document& d, int pattern, int line, int step)
{
    const CellCondition condition = cellCondition(d, pattern, line, step);
    return {cellProbability(d, pattern, line, step), cellRatchet(d, pattern, line, step), condition.loop,
            condition.everyLoops};
}
// A cell without groove: 100 % chance, one hit, and loop 1 of every 1, so it plays each time.
// Emptied cells and cells whose note has moved away must come back to this.
constexpr CellGroove AsWritten{100, 1, 1, 1};

// Starts with four patterns: 0, 2 and 3 have notes and groove, 1 has groove alone. That gap shows
// whether delete and purge move the groove down together with its pattern.
class GrooveOperationsTest : public DocumentTest {
protected:
    void SetUp() override
    {
        // With 4 beats a pattern is 8 x 4 = 32 steps long, the old length in the step sums of the
        // two division rows.
        d.values.Division = 8;
        usePatterns(4);
        for (int pattern : {0, 2, 3}) stamp(pattern);
        setPatternSwing(d, 1, 700);  // pattern 1: no notes, but groove
        setGrooveSeed(d, 4321);
        // Set-up edits must not count as undo steps, or canUndo would answer for them and not for
        // the operation under test.
        d.history.clear();
    }
    // Notes at line 2, steps 3 to 5, and line 9 step 3, each with groove of its own; swing, an
    // offset, mute and solo on line 2; everything told apart by the pattern.
    void stamp(int pattern)
    {
        for (const auto& [line, step] : {std::pair{2, 3}, {2, 4}, {9, 3}}) {
            setCellAt(d, pattern, line, step, uint8_t(40 + pattern));
            setCellProbability(d, pattern, line, step, 10 + pattern + line + step);
        }
        setCellAt(d, pattern, 2, 5, uint8_t(90 + pattern));  // lands with step 4 on a coarser grid
        setCellProbability(d, pattern, 2, 5, 77);
        setCellRatchet(d, pattern, 2, 4, 3);
        setCellCondition(d, pattern, 2, 4, {2, 4});
        // Pattern 2 gets swing 522 here and offset -5 below, the numbers that the checks spell
        // out.
        setPatternSwing(d, pattern, 520 + pattern);
        setLineOffset(d, pattern, 2, -3 - pattern);
        setLineMuted(d, pattern, 2, true);
        setLineSoloed(d, pattern, 2, true);
    }
};

// One row of the table. The rows run in turn on one document, so each counts on finding the state
// that SetUp left, which the test restores between them.
struct OperationCase {
    const char* name;
    std::function<void(Document&)> apply;
    // Checks the document after `apply`; `before` is a copy from before it.
    std::function<void(const Document& before, const Document& d)> check;
};

const OperationCase OperationCases[] = {
    {"clone copies the pattern's groove", [](Document& d) { ClonePattern(d, 3); },
     [](const Document& before, const Document& d) {
         // ClonePattern counts from 1, so 3 names index 2; the copy lands at index 4, the first
         // one beyond the four in use.
         EXPECT_EQ(grooveOf(d, 4), grooveOf(before, 2));
         EXPECT_EQ(grooveOf(d, 2), grooveOf(before, 2));
     }},
    {"delete moves the groove down with the patterns", [](Document& d) { DeletePattern(d, 1); },
     [](const Document& before, const Document& d) {
         // DeletePattern counts from 0. The swing of pattern 1 goes with it, 2 and 3 move to 1 and
         // 2, and index 3, now free, must keep no groove that a later pattern there would inherit.
         EXPECT_EQ(grooveOf(d, 0), grooveOf(before, 0));
         EXPECT_EQ(grooveOf(d, 1), grooveOf(before, 2));
         EXPECT_EQ(grooveOf(d, 2), grooveOf(before, 3));
         EXPECT_FALSE(patternHasGroove(d, 3));
     }},
    {"purge moves the groove down with the notes and drops the empty pattern's",
     [](Document& d) { PurgeEmptyPatterns(d); },
     [](const Document& before, const Document& d) {
         // Pattern 1 has swing 700 but no notes. Groove alone does not keep a pattern, so it is
         // dropped and pattern 2 takes its place.
         EXPECT_EQ(grooveOf(d, 1), grooveOf(before, 2));
         EXPECT_EQ(grooveOf(d, 2), grooveOf(before, 3));
         EXPECT_FALSE(patternHasGroove(d, 3));
     }},
    {"blank takes all of the pattern's groove", [](Document& d) { BlankPattern(d, 2); },
     [](const Document& before, const Document& d) {
         EXPECT_FALSE(patternHasGroove(d, 2));
         EXPECT_EQ(grooveOf(d, 3), grooveOf(before, 3));
     }},
    {"clear beat: the emptied cells play as written", [](Document& d) { ClearBeat(d, 2, 3); },
     [](const Document& before, const Document& d) {
         EXPECT_EQ(cellGroove(d, 2, 2, 3), AsWritten);
         EXPECT_EQ(cellGroove(d, 2, 9, 3), AsWritten);
         EXPECT_EQ(cellGroove(d, 2, 2, 4), cellGroove(before, 2, 2, 4));
         EXPECT_EQ(lineOffsetMs(d, 2, 2), -5);
     }},
    {"clear line: the cells play as written, the line keeps offset, mute and solo",
     [](Document& d) { ClearLine(d, 2, 2); },
     [](const Document& before, const Document& d) {
         EXPECT_EQ(cellGroove(d, 2, 2, 3), AsWritten);
         EXPECT_EQ(cellGroove(d, 2, 2, 4), AsWritten);
         EXPECT_EQ(cellGroove(d, 2, 9, 3), cellGroove(before, 2, 9, 3));
         EXPECT_EQ(lineOffsetMs(d, 2, 2), -5);
         EXPECT_TRUE(lineMuted(d, 2, 2) && lineSoloed(d, 2, 2));
     }},
    {"copy line carries cells, offset, mute and solo", [](Document& d) { CopyLine(d, 2, 2, 7); },
     [](const Document& before, const Document& d) {
         for (int step : {3, 4}) {
             EXPECT_EQ(cellGroove(d, 2, 7, step), cellGroove(before, 2, 2, step));
             EXPECT_EQ(cellGroove(d, 2, 2, step), cellGroove(before, 2, 2, step));
         }
         EXPECT_EQ(lineOffsetMs(d, 2, 7), -5);
         EXPECT_TRUE(lineMuted(d, 2, 7) && lineSoloed(d, 2, 7));
         EXPECT_TRUE(lineMuted(d, 2, 2));
     }},
    {"move line carries them and leaves the old line without groove", [](Document& d) { MoveLine(d, 2, 2, 7); },
     [](const Document& before, const Document& d) {
         for (int step : {3, 4}) {
             EXPECT_EQ(cellGroove(d, 2, 7, step), cellGroove(before, 2, 2, step));
             EXPECT_EQ(cellGroove(d, 2, 2, step), AsWritten);
         }
         EXPECT_EQ(lineOffsetMs(d, 2, 7), -5);
         EXPECT_TRUE(lineSoloed(d, 2, 7));
         EXPECT_EQ(lineOffsetMs(d, 2, 2), 0);
         EXPECT_FALSE(lineMuted(d, 2, 2) || lineSoloed(d, 2, 2));
     }},
    {"move line onto itself keeps everything", [](Document& d) { MoveLine(d, 2, 2, 2); },
     [](const Document& before, const Document& d) { EXPECT_EQ(grooveOf(d, 2), grooveOf(before, 2)); }},
    {"finer division: each cell's groove goes where its note goes",
     [](Document& d) { changeDivisionAndBeats(d, 16, 4); },
     [](const Document& before, const Document& d) {
         // The length goes from 32 to 64 steps, so step 3 goes to 3 x 64 / 32 = 6, 4 to 8 and 5 to
         // 10. Nothing lands on 3 and 4 any more, so they must read as written.
         EXPECT_EQ(cellGroove(d, 2, 2, 6), cellGroove(before, 2, 2, 3));
         EXPECT_EQ(cellGroove(d, 2, 2, 8), cellGroove(before, 2, 2, 4));
         EXPECT_EQ(cellGroove(d, 2, 2, 10), cellGroove(before, 2, 2, 5));
         EXPECT_EQ(cellGroove(d, 2, 2, 3), AsWritten);
         EXPECT_EQ(cellGroove(d, 2, 2, 4), AsWritten);
         EXPECT_EQ(patternSwing(d, 2), 522);  // settings stay with the pattern
     }},
    {"coarser division: the later note wins, with its groove", [](Document& d) { changeDivisionAndBeats(d, 4, 4); },
     [](const Document& before, const Document& d) {
         EXPECT_EQ(cellAt(d, 2, 2, 2), 92);  // steps 4 and 5 land on 2
         // Groove is not merged: 4 x 16 / 32 = 2, and 5 x 16 / 32 = 2.5 is cut to 2. Step 5 brings
         // its 77 % and also replaces the ratchet and condition of step 4 with its own defaults.
         EXPECT_EQ(cellGroove(d, 2, 2, 2), cellGroove(before, 2, 2, 5));
         EXPECT_EQ(cellGroove(d, 2, 2, 1), cellGroove(before, 2, 2, 3));
         EXPECT_EQ(cellGroove(d, 2, 2, 3), AsWritten);
         EXPECT_EQ(cellGroove(d, 2, 2, 4), AsWritten);
     }},
    {"clear document takes all groove and the seed", [](Document& d) { ClearDocument(d); },
     [](const Document&, const Document& d) {
         EXPECT_FALSE(documentHasGroove(d));
         // Checked apart from the groove, because documentHasGroove takes no account of the seed.
         EXPECT_EQ(grooveSeed(d), 0u);
     }},
    {"a new document has no groove", [](Document& d) { resetToNewDocument(d); },
     [](const Document&, const Document& d) {
         EXPECT_FALSE(documentHasGroove(d));
         EXPECT_EQ(grooveSeed(d), 0u);
     }},
    {"init document has no groove", [](Document& d) { InitDocument(d); },
     [](const Document&, const Document& d) {
         EXPECT_FALSE(documentHasGroove(d));
         EXPECT_EQ(grooveSeed(d), 0u);
     }},
};

TEST_F(GrooveOperationsTest, OperationsKeepGrooveWithItsNotes)
{
    const auto before = makeStartedDocument();
    for (const OperationCase& operation : OperationCases) {
        SCOPED_TRACE(operation.name);
        // Taken again for each row, so the checks and the restore below refer to the state this
        // row began with.
        std::memcpy(&before->tables, &d.tables, sizeof d.tables);
        before->values = d.values;
        operation.apply(d);
        operation.check(*before, d);
        // Undo gives every groove byte back (whole-document operations are no undo step).
        if (canUndo(d)) {
            // A failed undo ends the test, since the rows after it would start from a changed
            // document.
            ASSERT_TRUE(undoEdit(d));
            EXPECT_EQ(std::memcmp(&d.tables.groove, &before->tables.groove, sizeof d.tables.groove), 0);
        } else {
            std::memcpy(&d.tables, &before->tables, sizeof d.tables);
            d.values = before->values;
            // The session lies outside the two copies above, so the four patterns are put in use
            // again.
            usePatterns(4);
        }
        d.history.clear();
    }
}

}  // namespace
