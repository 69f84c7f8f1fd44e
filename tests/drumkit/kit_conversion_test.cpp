/*
 * Checks kit conversions in two ways: applied to a document in memory, and written to and read
 * back from files in a temporary folder. The fixture supplies a document whose velocities tell
 * lines and patterns apart, and a conversion whose map moves no notes; a test then changes what it
 * needs and makes the call. ConversionMap is indexed by source line and holds the destination
 * line, so the apply tests compare cell snapshots taken before and after. The file tests compare
 * the bytes that conversionFileBytes makes, and look at the assigned flag and the warning
 * separately.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "document/warnings.h"
#include "drumkit/kit_conversion.h"
#include "drumkit/kit_file.h"
#include "fixtures/work_file_bytes.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

using DocumentPtr = std::unique_ptr<Document, void (*)(Document*)>;
using Cells = std::vector<uint8_t>;  // the 1600 cells of one pattern

// Flattens the pattern line by line, so a cell sits at line * StepsPerLine + step. lineCells and
// the merge test index by that order.
Cells patternCells(const Document& d, int pattern)
{
    Cells cells;
    for (int line = 0; line < LinesPerPattern; ++line)
        for (int step = 0; step < StepsPerLine; ++step) cells.push_back(cellAt(d, pattern, line, step));
    return cells;
}

Cells lineCells(const Cells& pattern, int line)
{
    return {pattern.begin() + line * StepsPerLine, pattern.begin() + (line + 1) * StepsPerLine};
}

// Turns a conversion into what its file would hold, so that one comparison covers description,
// map, destination kit and kit name.
std::vector<uint8_t> bytesOf(const KitConversion& conversion)
{
    const auto bytes = conversionFileBytes(conversion);
    return {bytes.begin(), bytes.end()};
}

class KitConversionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitDocument(*d);
        installKit(*d, numberedKit("Src", 35));
        // The table from key to line is derived from the kit's keys, so it is rebuilt once the kit
        // is in place.
        RebuildKeyLineTable(*d);
        // Pattern 3 gets notes as well but lies past the three in use. The velocities run from 1
        // to 1 + 24 + 25 * 3 = 100, so no note looks like an empty cell and no two lines share a
        // value.
        setPatternsInUse(*d, 3);
        // Every line of patterns 0 to 3 gets notes of its own, line and pattern in the velocity.
        for (int pattern = 0; pattern < 4; ++pattern)
            for (int line = 0; line < LinesPerPattern; ++line)
                for (int step = line % 3; step < StepsPerLine; step += 5)
                    setCellAt(*d, pattern, line, step, uint8_t(1 + line + 25 * pattern));
        // Cleared last, so that a true seen after the call comes from the conversion and not from
        // this setup.
        d->session.Modified = false;

        setFixedText(conversion.description, ConversionDescriptionSize, "to the other kit");
        SetIdentityMap(conversion);
        conversion.DestinationKit = numberedKit("Dst", 60);
        setFixedText(conversion.destinationKitName, DestinationKitNameSize, "other.kbr");
    }

    DocumentPtr d{allocateDocument(), freeDocument};
    KitConversion conversion;
    TemporaryFolder folder;
};

TEST_F(KitConversionTest, IdentityMapChangesOnlyTheKit)
{
    std::vector<Cells> before;
    for (int pattern = 0; pattern < 4; ++pattern) before.push_back(patternCells(*d, pattern));

    // A result of 1 means applied; InvalidMapIsNeverApplied expects 0.
    ASSERT_EQ(ApplyKitConversion(*d, conversion), 1);

    for (int pattern = 0; pattern < 4; ++pattern)
        EXPECT_EQ(patternCells(*d, pattern), before[size_t(pattern)]) << "pattern " << pattern;
    EXPECT_EQ(kitFileBytes(currentKit(*d)), kitFileBytes(numberedKit("Dst", 60)));
    EXPECT_EQ(fixedText(d->values.KitName, KitNameSize), "other.kbr");
    EXPECT_EQ(lineOfKey(*d, 65), 5) << "the KeyLineTable follows the destination keys";
    EXPECT_EQ(lineOfKey(*d, 40), NoLine) << "source key 40 has no line any more";
    EXPECT_TRUE(d->session.Modified);
}

TEST_F(KitConversionTest, FilledCellsMergeAndTheHighestSourceLineWins)
{
    // Lines 3 and 6 hold notes at the same steps, lines 5 and 7 at others; the empty line 4 is
    // mapped onto line 5 as well, as the dialog maps an unused line onto a used one.
    for (int pattern = 0; pattern < 4; ++pattern)
        for (int step = 0; step < StepsPerLine; ++step) setCellAt(*d, pattern, 4, step, 0);
    for (int line : {3, 4, 6, 7}) conversion.ConversionMap[line] = 5;
    std::vector<Cells> before;
    for (int pattern = 0; pattern < 4; ++pattern) before.push_back(patternCells(*d, pattern));
    // Lowered after the snapshots, so patterns 2 and 3 hold notes that the conversion must pass
    // over.
    setPatternsInUse(*d, 2);

    ASSERT_EQ(ApplyKitConversion(*d, conversion), 1);

    const Cells empty(StepsPerLine, 0);
    for (int pattern = 0; pattern < 2; ++pattern) {
        SCOPED_TRACE(pattern);
        const Cells& was = before[size_t(pattern)];
        Cells merged(StepsPerLine, 0);
        for (int step = 0; step < StepsPerLine; ++step)
            for (int line : {3, 4, 5, 6, 7})  // line 5 maps to itself; a higher filled line wins
                if (const uint8_t cell = was[size_t(line * StepsPerLine + step)]) merged[size_t(step)] = cell;
        ASSERT_NE(merged, lineCells(was, 7));
        const Cells after = patternCells(*d, pattern);
        EXPECT_EQ(lineCells(after, 5), merged);
        for (int line : {3, 4, 6, 7}) EXPECT_EQ(lineCells(after, line), empty) << "no source line maps to " << line;
        for (int line : {0, 8, 24}) EXPECT_EQ(lineCells(after, line), lineCells(was, line)) << "line " << line;
    }
    for (int pattern = 2; pattern < 4; ++pattern)
        EXPECT_EQ(patternCells(*d, pattern), before[size_t(pattern)]) << "pattern " << pattern << " is not in use";
}

TEST_F(KitConversionTest, InvalidMapIsNeverApplied)
{
    // Pattern lines run from 0 to 24, so 25 names no line. One such entry refuses the whole
    // conversion: cells, kit and Modified stay as they were.
    conversion.ConversionMap[24] = 25;
    const Cells before = patternCells(*d, 0);
    EXPECT_EQ(ApplyKitConversion(*d, conversion), 0);
    EXPECT_EQ(patternCells(*d, 0), before);
    EXPECT_EQ(kitFileBytes(currentKit(*d)), kitFileBytes(numberedKit("Src", 35)));
    EXPECT_FALSE(d->session.Modified);
}

TEST_F(KitConversionTest, SavedConversionLoadsBackWhole)
{
    conversion.ConversionMap[3] = 5;
    // Entry 25 belongs to no pattern line, so the value 25 is accepted here although it is refused
    // in entries 0 to 24.
    conversion.ConversionMap[25] = 25;
    const auto path = folder.file("map.cnv");
    ASSERT_EQ(SaveConversionFile(conversion, path.string()).code, NoWarning);
    // The layout adds up as 30 bytes of description, 26 map entries of 2 bytes, a kit of 312 bytes
    // from offset 82, and 128 bytes of kit name from offset 394.
    EXPECT_EQ(std::filesystem::file_size(path), 522u);
    const auto file = readFileBytes(path);
    EXPECT_EQ(file[30 + 2 * 3], 5) << "map entries are little-endian at offset 30";
    // Ten bytes are compared, so the NUL after the nine letters counts as well.
    EXPECT_EQ(std::memcmp(file.data() + 394, "other.kbr", 10), 0) << "the kit name at offset 394";

    KitConversion loaded;
    WarningReport warning;
    ASSERT_EQ(LoadConversionFile(loaded, path.string(), warning), ConversionLoaded);
    EXPECT_EQ(bytesOf(loaded), bytesOf(conversion));
    EXPECT_TRUE(loaded.assigned);
    EXPECT_EQ(warning.code, NoWarning);
}

TEST_F(KitConversionTest, MapNamingNoLineIsRefusedWhole)
{
    struct Case {
        int entry;
        uint16_t value;
        int result;
    };
    // The values probe the edges of the check: 25 is one past the last line, 0x0100 has a low byte
    // of 0 that would pass if only that byte were read, and 0xFFFF would be -1 if taken as signed.
    // Entry 25 maps no line, so its 999 loads and is kept.
    for (const Case c : {Case{4, 25, ConversionRefused}, Case{0, 0x0100, ConversionRefused},
                         Case{24, 0xFFFF, ConversionRefused}, Case{25, 999, ConversionLoaded}}) {
        SCOPED_TRACE(c.entry);
        KitConversion file = conversion;
        file.ConversionMap[c.entry] = c.value;
        // Differs from the target's description, so a loader that copied the text before it
        // checked the map would be caught.
        setFixedText(file.description, ConversionDescriptionSize, "changed");
        const auto bytes = conversionFileBytes(file);
        const auto path = folder.file("bad.cnv");
        writeFileBytes(path, {bytes.begin(), bytes.end()});

        KitConversion target;
        SetIdentityMap(target);
        const auto before = bytesOf(target);
        WarningReport warning;
        EXPECT_EQ(LoadConversionFile(target, path.string(), warning), c.result);
        EXPECT_EQ(warning.code, NoWarning) << "the caller tells the user about a refused file";
        if (c.result == ConversionRefused) {
            EXPECT_EQ(bytesOf(target), before) << "nothing of a refused file is taken";
            EXPECT_FALSE(target.assigned);
        } else {
            EXPECT_EQ(bytesOf(target), bytesOf(file));
        }
    }
}

TEST_F(KitConversionTest, ShortFileKeepsWhatItDoesNotReach)
{
    KitConversion file;
    setFixedText(file.description, ConversionDescriptionSize, "new text");
    const auto bytes = conversionFileBytes(file);
    // Thirty bytes hold the description and stop just before the map. Unlike a kit file, a short
    // conversion file still counts as loaded, and the rest of the target stays.
    writeFileBytes(folder.file("short.cnv"), {bytes.begin(), bytes.begin() + 30});
    const auto before = bytesOf(conversion);

    WarningReport warning;
    ASSERT_EQ(LoadConversionFile(conversion, folder.file("short.cnv").string(), warning), ConversionLoaded);
    EXPECT_EQ(fixedText(conversion.description, ConversionDescriptionSize), "new text");
    EXPECT_TRUE(std::equal(before.begin() + 30, before.end(), bytesOf(conversion).begin() + 30));
}

TEST_F(KitConversionTest, LoadedDestinationKeysAreMidiKeys)
{
    KitConversion file = conversion;
    // 300 is 0x012C, with a low byte of 44, so the 127 expected below shows that the key is
    // limited and not cut to a byte.
    file.DestinationKit.entries[2].key = 300;
    // Ten characters fill the name field and leave no room for a NUL; loading keeps the first
    // nine.
    std::memcpy(file.DestinationKit.entries[3].name, "0123456789", 10);
    const auto bytes = conversionFileBytes(file);
    writeFileBytes(folder.file("keys.cnv"), {bytes.begin(), bytes.end()});
    // The same kit goes out as a plain kit file too, because the two loaders differ: the
    // conversion loader limits a key that is too high, while LoadDestinationKit refuses the file.
    auto kit = kitFileBytes(file.DestinationKit);
    writeFileBytes(folder.file("dest.kbr"), {kit.begin(), kit.end()});

    KitConversion fromMap, fromKit;
    WarningReport warning;
    ASSERT_EQ(LoadConversionFile(fromMap, folder.file("keys.cnv").string(), warning), ConversionLoaded);
    EXPECT_EQ(fromMap.DestinationKit.entries[2].key, 127);
    EXPECT_EQ(fixedText(fromMap.DestinationKit.entries[3].name, InstrumentNameSize), "012345678");

    // A kit file with a key above 127 is no kit file.
    warning = LoadDestinationKit(fromKit, folder.file("dest.kbr").string());
    EXPECT_EQ(warning.code, WarningFileNotFound);
    EXPECT_NE(warning.detail.find("dest.kbr: Not a kit file"), std::string::npos) << warning.detail;
    EXPECT_FALSE(fromKit.assigned);
    file.DestinationKit.entries[2].key = 60;
    kit = kitFileBytes(file.DestinationKit);
    writeFileBytes(folder.file("dest.kbr"), {kit.begin(), kit.end()});
    ASSERT_EQ(LoadDestinationKit(fromKit, folder.file("dest.kbr").string()).code, NoWarning);
    EXPECT_EQ(fromKit.DestinationKit.entries[2].key, 60);
    EXPECT_EQ(fixedText(fromKit.DestinationKit.entries[3].name, InstrumentNameSize), "012345678");
    EXPECT_EQ(fixedText(fromKit.destinationKitName, DestinationKitNameSize), "dest.kbr");
    // fromKit was never given a map in this test, so the 24 comes from LoadDestinationKit.
    EXPECT_EQ(fromKit.ConversionMap[24], 24) << "a new destination kit starts from the identity";
    EXPECT_TRUE(fromKit.assigned);
}

TEST_F(KitConversionTest, FilesThatCannotBeOpenedOrWrittenWarn)
{
    const auto before = bytesOf(conversion);
    const std::string absent = folder.file("absent.cnv").string();
    WarningReport warning;
    // A file that cannot be opened fills in the warning, whereas a refused one leaves it at
    // NoWarning.
    EXPECT_EQ(LoadConversionFile(conversion, absent, warning), ConversionNotOpened);
    EXPECT_EQ(warning.code, WarningFileNotFound);
    EXPECT_EQ(warning.detail, absent + ": " + std::strerror(ENOENT));
    EXPECT_EQ(LoadDestinationKit(conversion, folder.file("absent.kbr").string()).code, WarningFileNotFound);
    // A folder under the target's name makes the save fail whatever rights the test runs with.
    std::filesystem::create_directory(folder.file("dir.cnv"));
    const std::string folderTarget = folder.file("dir.cnv").string();
    warning = SaveConversionFile(conversion, folderTarget);
    EXPECT_EQ(warning.code, WarningFileNotFound);
    EXPECT_EQ(warning.detail, folderTarget + ": " + std::strerror(EISDIR));
    EXPECT_EQ(bytesOf(conversion), before);
    EXPECT_FALSE(conversion.assigned);
}

}  // namespace
