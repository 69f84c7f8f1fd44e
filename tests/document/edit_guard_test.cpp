/*
 * Checks that an edit which changes something it did not declare stops the program, and that
 * declared changes pass and can be undone. A table of undeclared writes drives one death test:
 * each write runs inside an edit that declares the cells of pattern 0, and the program must end
 * with the message that names what changed. The writes themselves are plain assignments, so the
 * stop comes from the edit objects, at the latest when they go out of scope.
 */
#include "document_fixture.h"

#include <functional>

#include "document/document_edit.h"
#include "document/edit_guard.h"
#include "document/pattern_operations.h"

namespace {

// Writes that bypass an edit's declaration, each inside an edit that declares something else.
struct Bypass {
    // Becomes part of the test's name, where GoogleTest takes letters, digits and underscores but
    // no spaces.
    const char* name;
    std::function<void(Document&)> write;
    // EXPECT_DEATH looks for this as a regular expression in the error output of the dying
    // process.
    const char* message;
};

class EditGuardTest : public DocumentTest, public testing::WithParamInterface<Bypass> {
protected:
    void SetUp() override
    {
        // Without the guard the program would live on and the death test would fail, so it is
        // skipped.
        if (!EditGuardOn) GTEST_SKIP() << "built without VAMELKO_EDIT_GUARD";
        // This style runs the test program anew for the dying part, so SetUp runs in that process
        // as well.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        usePatterns(3);
    }
};

TEST_P(EditGuardTest, AnEditThatChangesWhatItDidNotDeclareStopsTheProgram)
{
    // The block runs in a child process, so the document of the test itself keeps its state.
    EXPECT_DEATH(
        {
            DocumentEdit edit(d, CellScope::pattern(0), CellsOnly);
            setCellAt(d, 0, 0, 0, 100);  // declared
            GetParam().write(d);
        },
        GetParam().message);
}

// Messages count patterns from 1: index 2 is reported as pattern 3. CellsOnly does not cover
// groove, not even that of cells in pattern 0.
INSTANTIATE_TEST_SUITE_P(
    Writes, EditGuardTest,
    testing::Values(Bypass{"CellOfAnotherPattern", [](Document& d) { setCellAt(d, 2, 4, 7, 90); },
                           "an edit changed the cells of pattern 3, which it did not declare"},
                    Bypass{"Title", [](Document& d) { setPatternTitle(d, 1, "Sneaked"); },
                           "an edit changed the pattern titles, which it did not declare"},
                    Bypass{"Song", [](Document& d) { d.tables.songVector[0] = 2; },
                           "an edit changed the song, which it did not declare"},
                    Bypass{"Tempo", [](Document& d) { d.values.Tempo = 140; },
                           "an edit changed Tempo, which it did not declare"},
                    Bypass{"KitKey", [](Document& d) { setKitKey(d, 3, 60); },
                           "an edit changed the drum kit, which it did not declare"},
                    Bypass{"GrooveOfACellOfAnotherPattern",
                           [](Document& d) { d.tables.groove.repeat[engine::grooveCellIndex(2, 0, 0)] = 1; },
                           "an edit changed the groove of the cells of pattern 3, which it did not declare"},
                    Bypass{"GrooveOfACellInScope",
                           [](Document& d) { d.tables.groove.missingChance[engine::grooveCellIndex(0, 4, 4)] = 9; },
                           "an edit changed the groove, which it did not declare"},
                    Bypass{"PatternGroove", [](Document& d) { d.tables.groove.patterns[1].swingAbove = 50; },
                           "an edit changed the groove, which it did not declare"},
                    Bypass{"GrooveSeed", [](Document& d) { d.tables.groove.seed = 8; },
                           "an edit changed the groove, which it did not declare"},
                    // A nested edit may widen the scope, but not over a pattern written before it opened.
                    Bypass{"CellBeforeANestedEditTookItsPattern",
                           [](Document& d) {
                               // Pattern 1 is still outside the scope here, and the inner edit
                               // that takes it in comes too late.
                               setCellAt(d, 1, 0, 0, 50);
                               DocumentEdit inner(d, CellScope::pattern(1), CellsOnly);
                           },
                           "an edit changed the cells of pattern 2, which it did not declare"}),
    [](const testing::TestParamInfo<Bypass>& info) { return std::string(info.param.name); });

// What an edit declares passes, nested declarations included, and undo gives all of it back.
TEST_F(DocumentTest, DeclaredChangesPassTheGuard)
{
    usePatterns(3);
    {
        DocumentEdit edit(d, CellScope::pattern(0), TempoChanged);
        setCellAt(d, 0, 1, 1, 80);
        d.values.Tempo = 150;
        // Opened before pattern 2 and its title are touched, so both count as declared.
        DocumentEdit inner(d, CellScope::pattern(2), TitlesChanged);
        setCellAt(d, 2, 1, 1, 70);
        setPatternTitle(d, 2, "Declared");
    }
    // One undo takes back the changes of the outer and the inner edit together.
    EXPECT_TRUE(undoEdit(d));
    EXPECT_EQ(cellAt(d, 0, 1, 1), 0);
    EXPECT_EQ(cellAt(d, 2, 1, 1), 0);
    EXPECT_EQ(d.values.Tempo, 100);
    EXPECT_EQ(patternTitle(d, 2), UntitledTitle);
}

}  // namespace
