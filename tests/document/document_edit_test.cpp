/*
 * Checks that edits of a document can be undone and redone byte for byte, that listeners are told
 * precisely what changed, and that the history names, groups and limits its steps. The fixture
 * fills a document directly and only then starts recording changes. Snapshots of the document's
 * bytes are compared around each edit, undo and redo, through one shared routine for the two broad
 * undo tests. The later tests pin down single rules: nested edits form one step, a save point
 * governs the modified flag, and a new edit discards what could be redone.
 */
#include "document_fixture.h"

#include <cstring>
#include <functional>

#include "document/document_edit.h"
#include "document/groove_edit.h"
#include "document/pattern_operations.h"
#include "document/song_operations.h"
#include "document/work_file.h"
#include "drumkit/kit_conversion.h"
#include "drumkit/kit_file.h"
#include "librarian/library_file.h"
#include "midifile/midi_import.h"
#include "support/test_support.h"

namespace {

using testing_support::MessageBoxRecorder;

// Every byte an edit may change, and the values: what undo must give back exactly.
struct DocumentBytes {
    std::vector<uint8_t> tables;
    uint16_t tempo, division, beats;
    int32_t inUse, next;
    std::string kitName;
    bool operator==(const DocumentBytes&) const = default;
};

// Takes the tables as raw memory, so a difference in any table byte shows, and the other values
// one by one. The result owns its copies, so a snapshot taken before an edit stays valid while the
// document changes. The modified flag is not in it; the tests check that separately.
DocumentBytes bytesOf(const Document& d)
{
    const auto* begin = reinterpret_cast<const uint8_t*>(&d.tables);
    const size_t size = sizeof(DocumentTables);
    return {{begin, begin + size},
            d.values.Tempo,
            d.values.Division,
            d.values.BeatsPerMeasure,
            patternsInUse(d),
            d.session.NextPatternNumber,
            std::string(fixedText(d.values.KitName, KitNameSize))};
}

// Groove on cells with notes, on lines and on patterns (the empty pattern 2 too), and a seed;
// none on step 5 of pattern 0.
void addGroove(Document& d)
{
    engine::GrooveBlock& groove = d.tables.groove;
    const auto cell = [](int pattern, int line, int step) { return engine::grooveCellIndex(pattern, line, step); };
    groove.missingChance[cell(0, 0, 0)] = 40;
    groove.missingChance[cell(1, 0, 1)] = 30;
    groove.repeat[cell(1, 3, 6)] = engine::packRepeat(3, 1, 1);
    groove.missingChance[cell(4, 3, 4)] = 50;
    groove.repeat[cell(4, 3, 4)] = engine::packRepeat(2, 2, 4);
    groove.missingChance[cell(4, 3, 9)] = 10;
    groove.repeat[cell(4, 0, 14)] = engine::packRepeat(4, 1, 1);
    groove.missingChance[cell(5, 0, 5)] = 20;
    groove.repeat[cell(5, 3, 10)] = engine::packRepeat(1, 1, 2);
    groove.patterns[1].swingAbove = 100;
    groove.patterns[1].humanizeTimeMs = 10;
    groove.patterns[1].lineOffsetMs[3] = -8;
    groove.patterns[1].lineFlags[3] = engine::LineMuted;
    groove.patterns[2].swingAbove = 200;
    groove.patterns[4].lineFlags[3] = engine::LineSoloed;
    groove.patterns[5].lineOffsetMs[0] = 5;
    groove.patterns[5].lineFlags[3] = engine::LineMuted;
    groove.seed = 1234;
}

// GoogleTest builds a new fixture object for each test, so every test starts from the same filled
// document and may change it freely. Changing the layout made in SetUp affects many tests, since
// they rely on which cells are filled, which lines are empty and which groove flags are set.
class DocumentEditTest : public DocumentTest {
protected:
    MessageBoxRecorder boxes;
    // Changes in the order the listener received them. Tests count the entries to prove that an
    // edit told its listeners once, and clear the list when earlier edits would disturb the count.
    std::vector<DocumentChange> told;

    void SetUp() override
    {
        // Five patterns with notes on several lines, one empty pattern in the middle, a song.
        usePatterns(6);
        for (int pattern : {0, 1, 3, 4, 5})
            for (int line = 0; line < LinesPerPattern; line += 3)
                for (int step = pattern; step < StepsPerLine; step += 5)
                    setCellAt(d, pattern, line, step, uint8_t(10 + line + pattern));
        for (int pattern = 0; pattern < 6; ++pattern) setPatternTitle(d, pattern, "Part " + std::to_string(pattern));
        for (int entry = 0; entry < 5; ++entry) d.tables.songVector[entry] = uint8_t(entry + 1);
        setFixedText(d.values.KitName, KitNameSize, "rock.kbr");
        addGroove(d);
        // Added last, so that the filling above is not recorded and told starts out empty in each
        // test.
        d.listeners.add([this](const DocumentChange& change) { told.push_back(change); });
    }
};

struct EditCase {
    const char* name;
    std::function<void(Document&)> apply;
};

const EditCase EditCases[] = {
    {"set a cell", [](Document& d) { editCell(d, 1, 2, 3, 99); }},
    {"toggle a filled cell", [](Document& d) { ToggleCell(d, 0, 0, 0); }},
    {"toggle an empty cell", [](Document& d) { ToggleCell(d, 0, 1, 1); }},
    {"create a pattern", [](Document& d) { createNewPattern(d); }},
    {"clone a pattern", [](Document& d) { ClonePattern(d, 4); }},
    {"blank a pattern", [](Document& d) { BlankPattern(d, 3); }},
    {"clear a beat", [](Document& d) { ClearBeat(d, 0, 5); }},
    {"clear a line", [](Document& d) { ClearLine(d, 4, 3); }},
    {"auto-fill a line",
     [](Document& d) {
         // A fixed start value makes the sequence the same on every run. The product wraps modulo
         // 2^32, which is well defined for unsigned arithmetic: the first number is 7 * 1103515245
         // + 12345 = 7724619060, reduced to 3429651764.
         uint32_t next = 7;
         AutoFill(d, 1, 1, 80, [&next] { return next = next * 1103515245u + 12345u; });
     }},
    {"copy a line", [](Document& d) { CopyLine(d, 5, 0, 1); }},
    {"move a line", [](Document& d) { MoveLine(d, 5, 3, 4); }},
    {"purge empty patterns", [](Document& d) { PurgeEmptyPatterns(d); }},
    {"delete a pattern", [](Document& d) { DeletePattern(d, 1); }},
    {"rename a pattern", [](Document& d) { renamePattern(d, 2, "Chorus"); }},
    {"rescale", [](Document& d) { changeDivisionAndBeats(d, 16, 3); }},
    {"add a measure", [](Document& d) { songAddMeasure(d, 6); }},
    {"insert a measure", [](Document& d) { songInsertMeasure(d, 1, 6); }},
    {"delete a measure", [](Document& d) { songDeleteMeasure(d, 0); }},
    {"swing", [](Document& d) { setPatternSwing(d, 3, 580); }},
    {"humanize time", [](Document& d) { setHumanizeTime(d, 0, 7); }},
    {"humanize velocity", [](Document& d) { setHumanizeVelocity(d, 1, 12); }},
    {"line offset", [](Document& d) { setLineOffset(d, 1, 3, 15); }},
    {"mute", [](Document& d) { setLineMuted(d, 0, 2, true); }},
    {"unsolo", [](Document& d) { setLineSoloed(d, 4, 3, false); }},
    {"probability", [](Document& d) { setCellProbability(d, 4, 3, 4, 100); }},
    {"ratchet", [](Document& d) { setCellRatchet(d, 3, 0, 3, 2); }},
    {"condition",
     [](Document& d) {
         setCellCondition(d, 3, 0, 3, {2, 3});
     }},
    {"seed", [](Document& d) { setGrooveSeed(d, 99); }},
    {"new variation", [](Document& d) { newGrooveVariation(d); }},
};

// Applies the edit to the filled document, undoes it (every byte as before), redoes it (every
// byte as after), and undoes it again for the next case.
void expectExactUndoAndRedo(Document& d, const EditCase& edit)
{
    // Adds the case name to any failure below, as all cases share these assertions. A failing
    // ASSERT leaves only this function, so the caller's loop goes on with the document as that
    // case left it.
    SCOPED_TRACE(edit.name);
    // Starting with no steps and a clear modified flag gives the checks below their meaning:
    // whatever can be undone afterwards comes from this edit alone.
    d.history.clear();
    d.session.Modified = false;
    const DocumentBytes before = bytesOf(d);
    edit.apply(d);
    const DocumentBytes after = bytesOf(d);
    // Remembered rather than assumed true, because redo has to restore the flag to whatever the
    // edit itself left.
    const bool modifiedAfter = d.session.Modified;  // creating a pattern keeps it clear
    // Guards against a case that does nothing, for which the undo and redo comparisons would prove
    // nothing.
    ASSERT_NE(after, before);
    ASSERT_TRUE(canUndo(d));
    ASSERT_TRUE(undoEdit(d));
    EXPECT_EQ(bytesOf(d), before);
    EXPECT_FALSE(d.session.Modified);
    // With the history empty beforehand, nothing left after one undo proves the edit made a single
    // step, however many smaller edits it is built from.
    EXPECT_FALSE(canUndo(d));
    ASSERT_TRUE(redoEdit(d));
    EXPECT_EQ(bytesOf(d), after);
    EXPECT_EQ(d.session.Modified, modifiedAfter);
    EXPECT_FALSE(canRedo(d));
    ASSERT_TRUE(undoEdit(d));
}

TEST_F(DocumentEditTest, EveryEditIsUndoneAndRedoneExactly)
{
    for (const EditCase& edit : EditCases) expectExactUndoAndRedo(d, edit);
}

TEST_F(DocumentEditTest, KitLibraryAndImportEditsAreUndoneAndRedoneExactly)
{
    testing_support::TemporaryFolder folder;
    DrumKit other = currentKit(d);
    for (int record = 0; record < KitRecords; ++record) {
        setFixedText(other.entries[record].name, InstrumentNameSize, "New" + std::to_string(record));
        // Keys stay between 60 and 79: record 4 gets 64, and the count starts again at 60 every 20
        // records.
        other.entries[record].key = uint16_t(60 + record % 20);
    }
    const auto kitBytes = kitFileBytes(other);
    const std::string kitPath = folder.file("other.kbr").string();
    testing_support::writeFileBytes(kitPath, {kitBytes.begin(), kitBytes.end()});
    KitConversion conversion;
    setIdentityMap(conversion);
    // Entry 3 still maps to itself, so sources 0, 3 and 6 now share one target. This exercises
    // merging, which an identity map would not.
    conversion.ConversionMap[0] = 3;
    conversion.ConversionMap[6] = 3;
    conversion.DestinationKit = other;
    setFixedText(conversion.destinationKitName, DestinationKitNameSize, "other.kbr");
    // The library is this document with a new title on its pattern 3.
    const std::string libraryPath = folder.file("library.rvx").string();
    setPatternTitle(d, 3, "From the library");
    // The file is encoded between the two title changes, so the library's pattern 3 and the
    // document's differ by title. It also keeps the division the document has now, which the
    // rescaling case at the end depends on.
    testing_support::writeFileBytes(libraryPath, encodeWorkFile(d));
    setPatternTitle(d, 3, "Verse 3");
    LibrarianState library;
    ASSERT_EQ(ViewLibraryFile(library, libraryPath).code, NoWarning);
    // One bar of four quarter notes of key 40 (line 5) on channel 10, tempo 150.
    const std::vector<unsigned char> events = {0x00, 0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80, 0x00, 0x99,
                                               40,   90,   0x60, 0x99, 40,   91,   0x60, 0x99, 40,
                                               92,   0x60, 0x99, 40,   93,   0x00, 0xFF, 0x2F, 0x00};
    // A format 0 header with one track and 96 ticks per quarter note, so each delta of 0x60 in the
    // events is one quarter: the notes start at ticks 0, 96, 192 and 288. The tempo bytes 06 1A 80
    // are 400000 microseconds per quarter, and 60000000 / 400000 = 150. The track length is
    // written in its lowest byte only, which holds for the 27 event bytes here but not for 256 or
    // more.
    std::vector<unsigned char> midi = {'M', 'T', 'h', 'd', 0,   0,   0,   6, 0, 0, 0,
                                       1,   0,   96,  'M', 'T', 'r', 'k', 0, 0, 0, (unsigned char)events.size()};
    midi.insert(midi.end(), events.begin(), events.end());
    const std::string midiPath = folder.file("bar.mid").string();
    testing_support::writeFileBytes(midiPath, midi);
    const auto import = [midiPath](bool append) {
        // The path is captured by value because the returned function runs after this one has
        // ended.
        return [midiPath, append](Document& doc) {
            // The program's import command holds both parts in one step.
            const DocumentEdit step(doc, CellScope::allPatterns(), ModifiedRule::Keep);
            ImportSettings settings{1, 1, 10, append};
            ASSERT_EQ(ImportMidiFile(doc, midiPath, settings, nullptr).code, NoWarning);
            finishMidiImport(doc, settings);
        };
    };

    // The conversion and the library are captured by reference, so both must outlive this list.
    // Each case is undone at the end of its check, so the next one starts from the same document.
    const std::vector<EditCase> cases = {
        {"load a kit", [kitPath](Document& doc) { ASSERT_EQ(LoadKitFile(doc, kitPath).code, NoWarning); }},
        {"rename an instrument", [](Document& doc) { renameInstrument(doc, 4, "Cowbell"); }},
        {"change a key", [](Document& doc) { setInstrumentKey(doc, 4, 90); }},
        {"convert the kit", [&conversion](Document& doc) { ASSERT_EQ(applyKitConversion(doc, conversion), 1); }},
        {"take a library pattern",
         [&library](Document& doc) {
             WarningReport warning;
             ASSERT_EQ(importLibraryPattern(doc, library, 3, false, warning), 1);
         }},
        {"change the tempo", [](Document& doc) { setTempo(doc, 140); }},
        {"import replacing the document", import(false)},
    };
    // This loop has to finish before the division is changed below, since that assignment is made
    // outside any edit and no undo takes it back.
    for (const EditCase& edit : cases) expectExactUndoAndRedo(d, edit);
    // Appending needs the finest division; the library's patterns are rescaled to it.
    d.values.Division = 16;
    expectExactUndoAndRedo(d, {"import appending to the document", import(true)});
    expectExactUndoAndRedo(d, {"take and rescale a library pattern", [&library](Document& doc) {
                                   WarningReport warning;
                                   ASSERT_EQ(importLibraryPattern(doc, library, 4, true, warning), 1);
                               }});
}

// Each groove edit is one named step that tells its pattern (none for the seed), and so does its undo.
TEST_F(DocumentEditTest, GrooveEditsAreOneStepTellingTheirPattern)
{
    struct GrooveEdit {
        const char* name;
        std::function<void(Document&)> apply;
        int pattern;               // -1: the seed, of no pattern
        uint32_t grooveLines = 0;  // the lines whose names show the change
    };
    const GrooveEdit cases[] = {
        {"Swing", [](Document& d) { setPatternSwing(d, 3, 750); }, 3},
        {"Humanize Time", [](Document& d) { setHumanizeTime(d, 2, 20); }, 2},
        {"Humanize Velocity", [](Document& d) { setHumanizeVelocity(d, 5, 30); }, 5},
        {"Line Offset", [](Document& d) { setLineOffset(d, 0, 24, -20); }, 0, 1u << 24},
        {"Mute Line", [](Document& d) { setLineMuted(d, 1, 3, false); }, 1, 1u << 3},
        {"Solo Line", [](Document& d) { setLineSoloed(d, 5, 0, true); }, 5, 1u << 0},
        {"Probability", [](Document& d) { setCellProbability(d, 4, 24, 63, 1); }, 4},
        {"Ratchet", [](Document& d) { setCellRatchet(d, 0, 0, 5, 4); }, 0},
        {"Condition",
         [](Document& d) {
             setCellCondition(d, 1, 3, 6, {8, 8});
         },
         1},
        {"New Variation", [](Document& d) { setGrooveSeed(d, 7); }, -1},
        {"New Variation", [](Document& d) { newGrooveVariation(d); }, -1},
    };
    for (const GrooveEdit& edit : cases) {
        SCOPED_TRACE(edit.name);
        d.history.clear();
        // Cleared by hand for each case, so that the check for true after the edit shows this edit
        // set it, and the check for false at the end shows the undo cleared it.
        d.session.Modified = false;
        told.clear();
        edit.apply(d);
        EXPECT_TRUE(d.session.Modified);
        EXPECT_STREQ(undoName(d), edit.name);
        // The first pass checks the change told by the edit and then undoes it; the second checks
        // the change told by that undo against the same expectations.
        for (const bool undo : {false, true}) {
            ASSERT_EQ(told.size(), undo ? 2u : 1u);
            const DocumentChange& change = told.back();
            EXPECT_TRUE(change.has(GrooveChanged));
            EXPECT_FALSE(change.has(CellsChanged));
            // A change of no pattern is told as an empty range, with the first pattern at 1 << 30
            // and the last at -1. Being reversed, it contains no pattern number.
            EXPECT_EQ(change.firstPattern, edit.pattern < 0 ? 1 << 30 : edit.pattern);
            EXPECT_EQ(change.lastPattern, edit.pattern);
            EXPECT_EQ(change.grooveLines, edit.grooveLines);
            if (!undo) {
                // The undo makes the listener append to told, which may move its elements, so
                // change must not be read after this call.
                ASSERT_TRUE(undoEdit(d));
            }
        }
        EXPECT_FALSE(canUndo(d));
        EXPECT_FALSE(d.session.Modified);
    }
}

TEST_F(DocumentEditTest, AnEmptiedCellLosesItsGrooveInTheSameStep)
{
    setCellAt(d, 2, 4, 9, 100);
    setCellProbability(d, 2, 4, 9, 30);
    setCellRatchet(d, 2, 4, 9, 3);
    // Drops the steps of the preparation, so that the two toggles below are the only ones to undo.
    d.history.clear();
    ToggleCell(d, 2, 4, 9);
    EXPECT_EQ(cellAt(d, 2, 4, 9), 0);
    EXPECT_EQ(cellProbability(d, 2, 4, 9), 100);
    EXPECT_EQ(cellRatchet(d, 2, 4, 9), 1);
    ToggleCell(d, 2, 4, 9);  // a new note plays as written
    EXPECT_EQ(cellProbability(d, 2, 4, 9), 100);
    // Two toggles, two undos: the groove values come back together with the note, without a step
    // of their own.
    ASSERT_TRUE(undoEdit(d));
    ASSERT_TRUE(undoEdit(d));
    EXPECT_EQ(cellAt(d, 2, 4, 9), 100);
    EXPECT_EQ(cellProbability(d, 2, 4, 9), 30);
    EXPECT_EQ(cellRatchet(d, 2, 4, 9), 3);
    EXPECT_FALSE(canUndo(d));
}

TEST_F(DocumentEditTest, ListenersHearWhatChanged)
{
    ToggleCell(d, 3, 7, 9);
    ASSERT_EQ(told.size(), 1u);
    // ModifiedChanged is told only when the flag flips. This first edit sets it, so the next one,
    // ClearBeat, tells CellsChanged alone.
    EXPECT_EQ(told[0].parts, CellsChanged | ModifiedChanged);
    EXPECT_EQ(told[0].firstPattern, 3);
    EXPECT_EQ(told[0].lastPattern, 3);
    EXPECT_EQ(told[0].lines, 1u << 7);
    EXPECT_EQ(told[0].cellLine, 7);
    EXPECT_EQ(told[0].cellStep, 9);

    ClearBeat(d, 0, 5);  // lines 0, 3, ... hold notes at step 5
    EXPECT_EQ(told.back().parts, CellsChanged);
    // A single cell is named only when just one changed; here several lines lose their note, and
    // -1 says so.
    EXPECT_EQ(told.back().cellLine, -1);
    EXPECT_TRUE(told.back().touchesPattern(0));
    EXPECT_FALSE(told.back().touchesPattern(1));

    DeletePattern(d, 1);
    EXPECT_TRUE(told.back().has(CellsChanged | TitlesChanged | PatternCountChanged));
    EXPECT_FALSE(told.back().has(SongChanged));
    // Deleting pattern 1 moves the patterns above it down one place, so the whole range up to the
    // old last pattern, 5, counts as changed.
    EXPECT_EQ(told.back().firstPattern, 1);
    EXPECT_EQ(told.back().lastPattern, 5);

    songAddMeasure(d, 2);
    EXPECT_EQ(told.back().parts, SongChanged);

    // Undo tells the same change.
    const size_t count = told.size();
    undoEdit(d);
    ASSERT_EQ(told.size(), count + 1);
    EXPECT_EQ(told.back().parts, SongChanged);
}

TEST_F(DocumentEditTest, AnEditThatChangesNothingLeavesNoStep)
{
    ClearLine(d, 2, 0);  // pattern 2 is empty
    EXPECT_FALSE(canUndo(d));
    // The flag is set even though no cell changed, and as no step was recorded, no undo can clear
    // it again.
    EXPECT_TRUE(d.session.Modified);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].parts, ModifiedChanged);
}

TEST_F(DocumentEditTest, AStepIsNamedByTheOutermostEditThatNamesIt)
{
    ToggleCell(d, 0, 1, 1);
    EXPECT_STREQ(undoName(d), "Toggle Cell");  // not the "Edit Cell" it is made of
    {
        // Has no name of its own, so the step takes the name of the edit inside it. The step is
        // complete only when this object is destroyed, which is why it sits in its own block.
        DocumentEdit unnamed(d, CellScope::pattern(0));
        ClearLine(d, 0, 1);
    }
    EXPECT_STREQ(undoName(d), "Clear Line");
    ASSERT_TRUE(undoEdit(d));
    EXPECT_STREQ(undoName(d), "Toggle Cell");
    EXPECT_STREQ(redoName(d), "Clear Line");
    ASSERT_TRUE(undoEdit(d));
    EXPECT_EQ(undoName(d), nullptr);
}

TEST_F(DocumentEditTest, EditsInsideAnEditAreOneStep)
{
    const DocumentBytes before = bytesOf(d);
    {
        DocumentEdit outer(d, CellScope::pattern(0));
        ClearLine(d, 0, 0);
        BlankPattern(d, 4);  // outside the outer scope: the inner edit widens it
        renamePattern(d, 4, "Empty");
        // Listeners hear nothing while the outer edit is open; the three inner edits reach them as
        // one change when it closes.
        EXPECT_TRUE(told.empty());
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].firstPattern, 0);
    // The told range runs from the lowest to the highest pattern touched, so it also spans
    // patterns 1 to 3, which did not change.
    EXPECT_EQ(told[0].lastPattern, 4);
    ASSERT_TRUE(undoEdit(d));
    EXPECT_EQ(bytesOf(d), before);
    EXPECT_FALSE(canUndo(d));
}

TEST_F(DocumentEditTest, UndoToTheSavePointClearsModified)
{
    ToggleCell(d, 0, 1, 1);
    // Marks the position after one step as saved. The flag then follows the distance from it: step
    // 2 is modified, back at 1 it is clear, at 0 modified, then clear and modified again on the
    // way forward.
    markDocumentSaved(d);
    EXPECT_FALSE(d.session.Modified);
    ToggleCell(d, 0, 1, 2);
    EXPECT_TRUE(d.session.Modified);
    undoEdit(d);
    EXPECT_FALSE(d.session.Modified);  // back at the saved state
    undoEdit(d);
    EXPECT_TRUE(d.session.Modified);  // before the save
    redoEdit(d);
    EXPECT_FALSE(d.session.Modified);
    redoEdit(d);
    EXPECT_TRUE(d.session.Modified);
}

TEST_F(DocumentEditTest, ANewEditDropsTheStepsThatCouldBeRedone)
{
    ToggleCell(d, 0, 1, 1);
    ToggleCell(d, 0, 1, 2);
    undoEdit(d);
    ASSERT_TRUE(canRedo(d));
    ToggleCell(d, 0, 1, 3);
    EXPECT_FALSE(canRedo(d));
    // The steps left are the first toggle and the newest one; the undone second toggle is gone.
    EXPECT_EQ(d.history.steps(), 2u);
}

TEST_F(DocumentEditTest, ReplacingTheDocumentClearsTheHistory)
{
    ToggleCell(d, 0, 1, 1);
    told.clear();
    documentReplaced(d);
    EXPECT_FALSE(canUndo(d));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].has(DocumentReplaced));
}

TEST_F(DocumentEditTest, HistoryKeepsTheNewestStepsWithinItsBounds)
{
    const size_t steps = EditHistory::MaxSteps + 20;
    for (size_t n = 0; n < steps; ++n)
        ToggleCell(d, 2, int(n % LinesPerPattern), int(n / LinesPerPattern % StepsPerLine));
    EXPECT_EQ(d.history.steps(), EditHistory::MaxSteps);
    int undone = 0;
    while (undoEdit(d)) ++undone;
    EXPECT_EQ(size_t(undone), EditHistory::MaxSteps);
    // The 20 oldest toggles stay: they can no longer be undone.
    for (int n = 0; n < 20; ++n) EXPECT_NE(cellAt(d, 2, n % LinesPerPattern, n / LinesPerPattern), 0) << n;
    // Toggle 20 is the oldest one still kept, so its cell is empty again after the undos. With the
    // loop above, this fixes the exact boundary.
    EXPECT_EQ(cellAt(d, 2, 20 % LinesPerPattern, 20 / LinesPerPattern), 0);
}

TEST_F(DocumentEditTest, AWholeDocumentStepIsStoredCompressed)
{
    {
        // The cell writes below record no step themselves; this surrounding edit, with all
        // patterns in its scope, gathers them into one when the block ends.
        DocumentEdit edit(d, CellScope::allPatterns());
        for (int pattern = 0; pattern < MaxPatterns; ++pattern)
            for (int step = 0; step < StepsPerLine; step += 4) setCellAt(d, pattern, 24, step, 100);
        setPatternsInUse(d, MaxPatterns);
        d.session.NextPatternNumber = MaxPatterns + 1;
    }
    // Measured after the block, because the step enters the history only when the edit closes.
    EXPECT_LT(d.history.memoryBytes(), size_t(16384));
    const DocumentBytes after = bytesOf(d);
    undoEdit(d);
    redoEdit(d);
    // Undo and redo both work from the stored form, so equal bytes show that packing the step lost
    // nothing.
    EXPECT_EQ(bytesOf(d), after);
}

}  // namespace
