/*
 * Exercises bringing one pattern from a library work file into a document. Viewing fills a
 * LibrarianState with the file's path, titles and header values; taking reads that path again and
 * copies the selected pattern into the slot just past the patterns in use; rescaling then moves
 * the taken cells onto the document's grid. The steps depend on one another in that order, since
 * taking relies on what the view stored and rescaling on what was taken. The tests build their
 * files in a temporary folder and change or remove them between steps to see what each step really
 * reads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "document/groove_edit.h"
#include "document/warnings.h"
#include "document/work_file.h"
#include "fixtures/work_file_bytes.h"
#include "librarian/library_file.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

using DocumentPtr = std::unique_ptr<Document, void (*)(Document*)>;

// Copies the name out of its fixed-width field, so that it can be compared with plain text.
std::string title(const LibrarianState& library, int pattern)
{
    return std::string(fixedText(library.LibraryPatternNames[pattern], TitleSize));
}

class LibraryFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitDocument(*d);
        // With patterns 0 and 1 in use, slot 2 is the free one. Tests that name slot 2 directly
        // depend on this count.
        setPatternsInUse(*d, 2);
    }

    // Writing under a name already used replaces that file, which lets a test alter a library
    // after it has been viewed.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        writeFileBytes(folder.file(name), bytes);
        return folder.file(name).string();
    }
    std::string write(const std::string& name, const WorkFileBytes& file) { return write(name, file.bytes()); }

    // Reads the slot a take writes to, line by line, so a cell's index is line * StepsPerLine +
    // step. This works only while taking leaves the count of patterns in use unchanged.
    std::vector<uint8_t> slotCells() const
    {
        std::vector<uint8_t> cells;
        for (int line = 0; line < LinesPerPattern; ++line)
            for (int step = 0; step < StepsPerLine; ++step) cells.push_back(cellAt(*d, patternsInUse(*d), line, step));
        return cells;
    }

    DocumentPtr d{allocateDocument(), freeDocument};
    LibrarianState library;
    TemporaryFolder folder;
    WarningReport warning;  // what a take left
};

TEST_F(LibraryFileTest, ViewCountsUpToTheHighestPatternAndShowsNoTitleForGaps)
{
    WorkFileBytes file;
    file.kitName = "library.kbr";
    file.tempo = 140;
    file.division = 4;
    file.beatsPerMeasure = 3;
    // Patterns 0, 1 and 5 are present, so the count is the highest number plus one, 6, and
    // patterns 2 to 4 are gaps that appear with empty titles.
    file.pattern(0, "Intro", {{0, 0, 100}})
        .pattern(1, "Verse", {{1, 2, 90}, {2, 3, 80}})
        .pattern(5, "Nineteen characters", {{4, 5, 70}});
    const auto path = write("library.rvx", file);

    ASSERT_EQ(ViewLibraryFile(library, path).code, NoWarning);

    EXPECT_TRUE(library.LibraryLoaded);
    EXPECT_EQ(library.LibraryPath, path);
    EXPECT_EQ(library.LibraryPatternCount, 6);
    EXPECT_EQ(title(library, 0), "Intro");
    EXPECT_EQ(title(library, 1), "Verse");
    for (int gap = 2; gap <= 4; ++gap) EXPECT_EQ(title(library, gap), "") << "pattern " << gap;
    EXPECT_EQ(title(library, 5), "Nineteen characters");
    EXPECT_EQ(fixedText(library.LibraryKitName, KitNameSize), "library.kbr");
    EXPECT_EQ(library.LibraryTempo, 140);
    EXPECT_EQ(library.LibraryDivision, 4);
    EXPECT_EQ(library.LibraryBeatsPerMeasure, 3);
}

TEST_F(LibraryFileTest, OlderFileHasItsRecordsAt636)
{
    WorkFileBytes file;
    file.signature = "RV";
    file.kitName = "SIXTEEN-LETTERS!";  // fills the old 16-byte field without a terminator
    file.pattern(2, "Old one", {{3, 4, 55}});
    const auto bytes = file.bytes();
    // Makes sure the built file really has the older layout: the first record starts at 636, and
    // its first byte is its pattern number, 2.
    ASSERT_EQ(bytes[636], 2);
    const auto path = write("old.rvx", bytes);

    ASSERT_EQ(ViewLibraryFile(library, path).code, NoWarning);
    EXPECT_EQ(library.LibraryPatternCount, 3);
    EXPECT_EQ(title(library, 2), "Old one");
    EXPECT_EQ(fixedText(library.LibraryKitName, KitNameSize), "SIXTEEN-LETTERS!");

    // Taking must find the records at the older offset as well, not only viewing.
    ASSERT_EQ(TakeLibraryPattern(*d, library, 2, warning), 1);
    EXPECT_EQ(cellAt(*d, 2, 3, 4), 55);
}

TEST_F(LibraryFileTest, RecordsBeyondThePatternsAreSkippedWithTheirTitles)
{
    WorkFileBytes file;
    file.pattern(1, "Kept", {{0, 0, 10}}).pattern(100, "Skipped", {{0, 1, 20}}).pattern(250, "Too", {{0, 2, 30}});
    ASSERT_EQ(ViewLibraryFile(library, write("far.rvx", file)).code, NoWarning);
    // The count follows the highest pattern kept, 1, and ignores 100 and 250.
    EXPECT_EQ(library.LibraryPatternCount, 2);
    EXPECT_EQ(title(library, 1), "Kept");
}

// A view that fails must change nothing in the state, whether the file is absent, foreign, invalid
// or cut short. The good library has pattern 3 as its highest, hence the count of 4 after each
// failure.
TEST_F(LibraryFileTest, FailedViewLeavesThePreviousLibrary)
{
    WorkFileBytes good;
    good.pattern(3, "Good", {{0, 0, 1}});
    const auto goodPath = write("good.rvx", good);
    ASSERT_EQ(ViewLibraryFile(library, goodPath).code, NoWarning);

    WorkFileBytes zeroDivision;
    zeroDivision.division = 0;
    zeroDivision.pattern(0, "Bad", {{0, 0, 1}});
    WorkFileBytes badBeats;
    badBeats.beatsPerMeasure = 5;
    auto cutHeader = good.bytes();
    // 700 bytes are too few for the header of this layout, although an older file's records would
    // already have begun at 636.
    cutHeader.resize(700);
    struct Case {
        std::string path;
        Warning code;
        std::string reason;
    };
    for (const Case& c :
         {Case{folder.file("absent.rvx").string(), WarningFileNotFound, std::strerror(ENOENT)},
          Case{write("midi.rvx", {'M', 'T', 'h', 'd', 0, 0, 0, 6}), WarningNotAWorkFile,
               "Starts with neither \"20\" nor \"RV\""},
          Case{write("zero.rvx", zeroDivision), WarningNotAWorkFile, "Division 0 is no grid of steps"},
          Case{write("beats.rvx", badBeats), WarningNotAWorkFile, "Beats per measure 5 is neither 3 nor 4"},
          Case{write("cut.rvx", cutHeader), WarningNotAWorkFile, "The header is cut short"}}) {
        SCOPED_TRACE(c.path);
        const WarningReport warning = ViewLibraryFile(library, c.path);
        EXPECT_EQ(warning.code, c.code);
        EXPECT_EQ(warning.detail, c.path + ": " + c.reason);
        EXPECT_EQ(library.LibraryPath, goodPath);
        EXPECT_EQ(library.LibraryPatternCount, 4);
        EXPECT_EQ(title(library, 3), "Good");
        // 8 is the good file's division, so the 0 of the refused file has not leaked into the
        // state.
        EXPECT_EQ(library.LibraryDivision, 8);
    }
}

TEST_F(LibraryFileTest, TakeCopiesOnlyTheSelectedPatternIntoTheFreeSlot)
{
    WorkFileBytes file;
    file.pattern(0, "Other", {{0, 0, 11}, {1, 1, 12}})
        .pattern(1, "Chosen", {{0, 5, 200}, {24, 63, 99}, {25, 0, 50}, {0, 64, 50}, {7, 9, 64}})
        .pattern(2, "Later", {{2, 2, 13}});
    ASSERT_EQ(ViewLibraryFile(library, write("take.rvx", file)).code, NoWarning);

    ASSERT_EQ(TakeLibraryPattern(*d, library, 1, warning), 1);

    EXPECT_EQ(library.LibrarySelection, 1);
    std::vector<uint8_t> expected(PatternBytes, 0);
    expected[0 * StepsPerLine + 5] = 127;  // velocities stay MIDI velocities
    expected[24 * StepsPerLine + 63] = 99;
    expected[7 * StepsPerLine + 9] = 64;
    EXPECT_EQ(slotCells(), expected);
    EXPECT_EQ(patternsInUse(*d), 2) << "taking does not count the pattern in";
    // Pattern 0 is in use and pattern 3 follows the slot; neither may receive cells.
    EXPECT_TRUE(PatternIsEmpty(*d, 0));
    EXPECT_TRUE(PatternIsEmpty(*d, 3));
}

// The view keeps the path and not the notes, so each take opens the file again and can fail even
// though the view succeeded. Such a take returns 0 and fills in the warning.
TEST_F(LibraryFileTest, TakeStopsWhenTheLibraryCannotBeReadAgain)
{
    WorkFileBytes file;
    file.pattern(0, "Gone", {{0, 0, 100}});
    const auto path = write("gone.rvx", file);
    ASSERT_EQ(ViewLibraryFile(library, path).code, NoWarning);

    std::filesystem::remove(path);
    EXPECT_EQ(TakeLibraryPattern(*d, library, 0, warning), 0);
    EXPECT_EQ(warning.code, WarningFileNotFound);
    EXPECT_EQ(warning.detail, path + ": " + std::strerror(ENOENT));

    write("gone.rvx", {'X', 'X'});
    EXPECT_EQ(TakeLibraryPattern(*d, library, 0, warning), 0);
    EXPECT_EQ(warning.code, WarningNotAWorkFile);
    EXPECT_EQ(warning.detail, path + ": Starts with neither \"20\" nor \"RV\"");
    std::vector<uint8_t> cut = file.bytes();
    cut.resize(700);
    write("gone.rvx", cut);
    EXPECT_EQ(TakeLibraryPattern(*d, library, 0, warning), 0);
    EXPECT_EQ(warning.detail, path + ": The header is cut short");
    // None of the failed takes may leave part of a pattern in the free slot.
    EXPECT_TRUE(PatternIsEmpty(*d, 2));
}

TEST_F(LibraryFileTest, TakeRefusesAFullDocumentAndSelectionsOffTheList)
{
    WorkFileBytes file;
    file.pattern(0, "One", {{0, 0, 100}});
    ASSERT_EQ(ViewLibraryFile(library, write("one.rvx", file)).code, NoWarning);
    // Selections just below and far above the list are refused by the return value alone.
    EXPECT_EQ(TakeLibraryPattern(*d, library, -1, warning), 0);
    EXPECT_EQ(TakeLibraryPattern(*d, library, MaxPatterns, warning), 0);
    // With all patterns in use there is no free slot to write to.
    setPatternsInUse(*d, MaxPatterns);
    EXPECT_EQ(TakeLibraryPattern(*d, library, 0, warning), 0);
    EXPECT_EQ(warning.code, NoWarning) << "the window warns about a full document before it takes";
}

TEST_F(LibraryFileTest, RescaleMovesTheTakenCellsOntoTheDocumentGrid)
{
    struct Case {
        uint16_t libraryDivision;
        uint16_t documentDivision;
        std::vector<CellRecord> cells;
        std::vector<CellRecord> expected;
    };
    // Going from 8 to 16 doubles the step, so 3 becomes 6 and 31 becomes 62. Going from 16 to 8
    // halves it: 6 and 7 both fall on 3, where the 70 remains and the 40 is lost, and 63 becomes
    // 31. Equal divisions move nothing.
    for (const Case& c : {Case{8, 16, {{4, 3, 90}, {4, 31, 80}}, {{4, 6, 90}, {4, 62, 80}}},
                          Case{16, 8, {{2, 6, 40}, {2, 7, 70}, {2, 63, 20}}, {{2, 3, 70}, {2, 31, 20}}},
                          Case{8, 8, {{1, 3, 50}}, {{1, 3, 50}}}}) {
        SCOPED_TRACE(std::to_string(c.libraryDivision) + " to " + std::to_string(c.documentDivision));
        WorkFileBytes file;
        file.division = c.libraryDivision;
        file.pattern(0, "Grid", c.cells);
        ASSERT_EQ(ViewLibraryFile(library, write("grid.rvx", file)).code, NoWarning);
        d->values.Division = c.documentDivision;
        // Each round takes into the same slot, because taking does not count the pattern in. The
        // slot must therefore be cleared of the previous round's cells.
        ASSERT_EQ(TakeLibraryPattern(*d, library, 0, warning), 1);

        RescaleLibraryPattern(*d, library);

        std::vector<uint8_t> expected(PatternBytes, 0);
        for (const CellRecord& cell : c.expected) expected[cell.line * StepsPerLine + cell.step] = cell.velocity;
        EXPECT_EQ(slotCells(), expected);
    }
}

}  // namespace

namespace {

// A library pattern comes with its groove; a library whose groove block is damaged gives its notes
// alone; and a pattern of another grid takes its cells' groove along when it is rescaled.
TEST_F(LibraryFileTest, TakeCarriesThePatternsGroove)
{
    DocumentPtr source{allocateDocument(), freeDocument};
    InitDocument(*source);
    setPatternsInUse(*source, 3);
    source->values.Division = 8;
    // All three patterns hold the same note, so only the groove can reveal that the wrong one was
    // taken.
    for (int pattern = 0; pattern < 3; ++pattern) setCellAt(*source, pattern, 4, 3, 90);
    setCellRatchet(*source, 1, 4, 3, 3);
    setPatternSwing(*source, 1, 660);
    setLineMuted(*source, 1, 4, true);
    setCellProbability(*source, 2, 4, 3, 10);  // another pattern's groove stays there
    const std::vector<uint8_t> bytes = encodeWorkFile(*source);
    const std::string path = write("grooved.rvx", bytes);
    ASSERT_EQ(ViewLibraryFile(library, path).code, NoWarning);
    const int slot = patternsInUse(*d);
    setCellProbability(*d, slot, 0, 0, 50);  // what the slot held before goes

    ASSERT_EQ(TakeLibraryPattern(*d, library, 1, warning), 1);
    EXPECT_EQ(patternSwing(*d, slot), 660);
    EXPECT_TRUE(lineMuted(*d, slot, 4));
    EXPECT_EQ(cellRatchet(*d, slot, 4, 3), 3);
    // 100 is the value of a cell without a probability of its own; 10 would mean that pattern 2's
    // groove had come along.
    EXPECT_EQ(cellProbability(*d, slot, 4, 3), 100);
    EXPECT_EQ(cellProbability(*d, slot, 0, 0), 100);

    d->values.Division = 16;
    RescaleLibraryPattern(*d, library);
    // The cell moves from step 3 to step 6 and its ratchet moves with it, leaving the plain value
    // of 1 behind.
    EXPECT_EQ(cellRatchet(*d, slot, 4, 6), 3);
    EXPECT_EQ(cellRatchet(*d, slot, 4, 3), 1);

    std::vector<uint8_t> damaged = bytes;
    const std::string magic = "TVGR";
    const auto block = std::search(damaged.begin(), damaged.end(), magic.begin(), magic.end());
    // Has to hold before the next line, which writes through the iterator.
    ASSERT_NE(block, damaged.end());
    block[13] ^= 0xFF;  // the seed: the block's checksum no longer matches
    write("grooved.rvx", damaged);
    ASSERT_EQ(TakeLibraryPattern(*d, library, 1, warning), 1);
    EXPECT_EQ(cellAt(*d, slot, 4, 3), 90);
    // The slot still held the groove of the earlier take, so this also shows that a take without
    // groove clears what was there.
    EXPECT_FALSE(patternHasGroove(*d, slot));
}

}  // namespace
